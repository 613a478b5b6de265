#include "drivers/output_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/programs.h"

namespace tolvane::output_file_test {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::temp_dir;
using testing::write_file;

// Bytes that differ from line to line, so that a piece copied from the wrong
// place shows.
std::string numbered(size_t size) {
    std::string text;
    for (size_t i = 0; text.size() < size; ++i) text += "line " + std::to_string(i) + "\n";
    text.resize(size);
    return text;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    return names;
}

// The new text, handed over in pieces, against an old file (or none): the
// file ends up holding the new text, and is rewritten only when it differs.
TEST(FileReplacement, PiecesComparedWithTheOldFileAndWrittenOnlyWhenTheyDiffer) {
    const std::string big = numbered(300 * 1024);  // several copy rounds of the matched part
    std::string changed_late = big;
    changed_late[250 * 1024] = '#';
    std::string changed_first = big;
    changed_first[0] = '#';
    struct Case {
        std::string what;
        std::optional<std::string> old;
        std::string text;
        std::vector<size_t> cuts;  // piece boundaries in `text`
        bool rewritten;
    };
    const std::vector<Case> cases = {
        {"no old file", std::nullopt, big, {1000, 70000}, true},
        {"same bytes", big, big, {1000, 70000, 200000}, false},
        {"same bytes, one piece", big, big, {}, false},
        {"differs late, after matched pieces", big, changed_late, {100000, 200000, 260000}, true},
        {"differs in the first byte", big, changed_first, {100000}, true},
        {"old file is a prefix", big.substr(0, 150000), big, {100000, 150000}, true},
        {"old file is longer", big, big.substr(0, 150000), {100000}, true},
        {"old file is empty", "", big, {5}, true},
        {"new text is empty", big, "", {}, true},
        {"both empty", "", "", {}, false},
        {"differs inside the last piece", big, big.substr(0, big.size() - 1) + "#", {290000}, true},
    };
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto dir = temp_dir("replacement");
        auto path = dir / "module_capnp.rs";
        if (c.old) {
            write_file(path, *c.old);
            fs::last_write_time(path, long_ago);
        }
        auto replacement = FileReplacement::open(path);
        ASSERT_TRUE(replacement) << replacement.error().display();
        size_t at = 0;
        for (size_t cut : c.cuts) {
            ASSERT_TRUE(replacement->write(std::string_view(c.text).substr(at, cut - at)));
            at = cut;
        }
        ASSERT_TRUE(replacement->write(std::string_view(c.text).substr(at)));
        ASSERT_TRUE(replacement->finish());
        EXPECT_TRUE(read_file(path) == c.text) << "the file does not hold the new text";
        if (c.old) {
            EXPECT_EQ(fs::last_write_time(path) != long_ago, c.rewritten);
        }
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"module_capnp.rs"});
        fs::remove_all(dir);
    }
}

// A replacement given up (the generation failed part way) leaves the old file
// as it was and no new file beside it.
TEST(FileReplacement, AbandonedReplacementKeepsTheOldFile) {
    auto dir = temp_dir("abandoned");
    auto path = dir / "module_capnp.rs";
    write_file(path, "// the good old module\n");
    for (std::string_view written : {"// the good", "// another module"}) {
        SCOPED_TRACE(written);
        {
            auto replacement = FileReplacement::open(path);
            ASSERT_TRUE(replacement);
            ASSERT_TRUE(replacement->write(written));
        }
        EXPECT_EQ(read_file(path), "// the good old module\n");
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"module_capnp.rs"});
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tolvane::output_file_test
