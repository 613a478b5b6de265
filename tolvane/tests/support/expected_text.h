// Whole generated texts that a unit test expects, kept as files below
// tolvane/tests/expected/ and refreshed by the same command as the goldens
// (scripts/refresh-goldens.sh sets TOLVANE_REFRESH_GOLDENS=1).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane::testing {

// True when the expected files are being rewritten instead of compared.
bool refreshing_expectations();

// Expects `actual` to equal the file tolvane/tests/expected/`name` byte for
// byte; while refreshing, writes `actual` there instead.
void expect_file_text(std::string_view name, const std::string& actual);

// Texts of several cases in one file: each text follows a line
// "// == «case»", in the order given.
class ExpectedTexts {
  public:
    void add(std::string_view which_case, const std::string& text);
    // Compares (or refreshes) the file tolvane/tests/expected/`name`.
    void expect_file(std::string_view name) const;

  private:
    std::string joined_;
};

}  // namespace tolvane::testing
