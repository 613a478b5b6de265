/*
 * Compares generated texts with files under tolvane/tests/expected, or rewrites those files when
 * refreshing is turned on. ExpectedTexts joins several cases into one string so that a single file
 * holds them all and one comparison covers them.
 */
#include "support/expected_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/fixture.h"
#include "support/programs.h"

namespace tolvane::testing {

namespace fs = std::filesystem;

bool refreshing_expectations() {
    const char* value = std::getenv("TOLVANE_REFRESH_GOLDENS");
    // Only the exact value "1" turns refreshing on; an unset, empty or other value means compare.
    return value != nullptr && std::string_view(value) == "1";
}

void expect_file_text(std::string_view name, const std::string& actual) {
    fs::path path = source_dir() / "tolvane" / "tests" / "expected" / fs::path(name);
    if (refreshing_expectations()) {
        fs::create_directories(path.parent_path());
        write_file(path, actual);
        return;
    }
    // ASSERT_TRUE returns from this function at once, so a missing file is reported without being
    // read or compared.
    ASSERT_TRUE(fs::exists(path)) << path.native() << " is missing; scripts/refresh-goldens.sh writes it";
    EXPECT_EQ(read_file(path), actual) << "differs from " << path.native()
                                       << " (scripts/refresh-goldens.sh rewrites it)";
}

void ExpectedTexts::add(std::string_view which_case, const std::string& text) {
    // The text is appended as given with no newline after it, so the next header starts its own
    // line only when this text ends in one.
    joined_ += "// == ";
    joined_ += which_case;
    joined_ += "\n";
    joined_ += text;
}

void ExpectedTexts::expect_file(std::string_view name) const { expect_file_text(name, joined_); }

}  // namespace tolvane::testing
