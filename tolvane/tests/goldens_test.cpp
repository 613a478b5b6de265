// Golden files: every directory below tolvane/tests/goldens/ is one case.
// Its schemas are compiled in one request and run through the plugin; the
// generated .rs files must equal the ones kept in the directory, byte for
// byte. A mismatch prints a unified diff.
//
// A case directory holds
//   *.capnp     the schemas of the request (unless `inputs` names others),
//   inputs      optional: repository-relative paths, one a line, of schema
//               files or of directories whose *.capnp files are compiled,
//   arguments   optional: extra plugin arguments, one a line,
//   *_capnp.rs  the expected output, in the places the plugin writes it.
//
// TOLVANE_REFRESH_GOLDENS=1 rewrites the .rs files of every case from the
// current generator instead of comparing (scripts/refresh-goldens.sh).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/programs.h"

namespace tolvane::goldens_test {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_shell;
using testing::shell_quote;
using testing::source_dir;
using testing::temp_dir;

fs::path goldens_dir() { return source_dir() / "tolvane" / "tests" / "goldens"; }

bool refreshing() {
    const char* value = std::getenv("TOLVANE_REFRESH_GOLDENS");
    return value != nullptr && std::string_view(value) == "1";
}

// The non-empty lines of a file, or nothing when it is absent.
std::vector<std::string> lines_of(const fs::path& path) {
    std::vector<std::string> lines;
    if (!fs::exists(path)) return lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// The *.capnp files directly in `dir`, sorted.
std::vector<fs::path> schemas_in(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file() && entry.path().extension() == ".capnp") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The .rs files below `dir`, relative to it, sorted.
std::set<fs::path> generated_in(const fs::path& dir) {
    std::set<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file() && entry.path().extension() == ".rs") files.insert(entry.path().lexically_relative(dir));
    }
    return files;
}

std::vector<fs::path> case_inputs(const fs::path& case_dir) {
    auto named = lines_of(case_dir / "inputs");
    if (named.empty()) return schemas_in(case_dir);
    std::vector<fs::path> files;
    for (const auto& line : named) {
        fs::path path = source_dir() / line;
        if (fs::is_directory(path)) {
            auto inside = schemas_in(path);
            files.insert(files.end(), inside.begin(), inside.end());
        } else {
            files.push_back(path);
        }
    }
    return files;
}

// Generates the case into `work`/out; returns the complaint of the compiler or
// the plugin, empty on success.
std::string generate(const fs::path& case_dir, const fs::path& work) {
    auto inputs = case_inputs(case_dir);
    if (inputs.empty()) return "no schemas";
    std::set<fs::path> prefixes;
    std::string files;
    for (const auto& input : inputs) {
        prefixes.insert(input.parent_path());
        files += " " + shell_quote(input.native());
    }
    std::string compile = "capnp compile -o- -I " + shell_quote((source_dir() / "schemas").native());
    for (const auto& prefix : prefixes) compile += " --src-prefix=" + shell_quote(prefix.native());
    fs::create_directories(work / "out");
    std::string request = shell_quote((work / "request.bin").native());
    std::string plugin = shell_quote(TOLVANE_PLUGIN_PATH) + " --output " + shell_quote((work / "out").native());
    for (const auto& argument : lines_of(case_dir / "arguments")) plugin += " " + shell_quote(argument);
    auto result = run_shell(compile + files + " >" + request + " && " + plugin + " <" + request);
    if (result.exit_code != 0) return "exit " + std::to_string(result.exit_code) + ":\n" + result.err;
    return {};
}

void refresh(const fs::path& case_dir, const fs::path& out) {
    for (const auto& old : generated_in(case_dir)) fs::remove(case_dir / old);
    for (const auto& file : generated_in(out)) {
        fs::create_directories((case_dir / file).parent_path());
        fs::copy_file(out / file, case_dir / file, fs::copy_options::overwrite_existing);
    }
}

void compare(const fs::path& case_dir, const fs::path& out) {
    auto expected = generated_in(case_dir);
    auto actual = generated_in(out);
    for (const auto& file : expected) {
        if (!actual.contains(file)) ADD_FAILURE() << file << " is no longer generated";
    }
    for (const auto& file : actual) {
        if (!expected.contains(file)) {
            ADD_FAILURE() << file << " is generated but has no golden file";
            continue;
        }
        if (read_file(case_dir / file) == read_file(out / file)) continue;
        auto diff = run_shell("diff -u --label " + shell_quote("golden/" + file.native()) + " --label " +
                              shell_quote("generated/" + file.native()) + " " +
                              shell_quote((case_dir / file).native()) + " " + shell_quote((out / file).native()));
        ADD_FAILURE() << file << " differs from its golden file:\n" << diff.out;
    }
}

TEST(Goldens, EveryCaseRegeneratesItsFilesByteForByte) {
    std::vector<fs::path> cases;
    for (const auto& entry : fs::directory_iterator(goldens_dir())) {
        if (entry.is_directory()) cases.push_back(entry.path());
    }
    std::sort(cases.begin(), cases.end());
    ASSERT_FALSE(cases.empty()) << "no golden cases in " << goldens_dir();

    for (const auto& case_dir : cases) {
        SCOPED_TRACE("golden case " + case_dir.filename().native());
        auto work = temp_dir("golden-" + case_dir.filename().native());
        auto out = work / "out";
        std::string complaint = generate(case_dir, work);
        if (!complaint.empty()) {
            ADD_FAILURE() << "generation failed: " << complaint;
        } else if (refreshing()) {
            refresh(case_dir, out);
        } else {
            compare(case_dir, out);
        }
        fs::remove_all(work);
    }
    if (refreshing()) std::cout << "refreshed " << cases.size() << " golden cases in " << goldens_dir() << "\n";
}

// The largest case, generated twice into empty directories, gives the same
// bytes; a third run over the first output finds every file unchanged and
// writes none of them.
TEST(Goldens, RunsOnTheLargestCaseGiveTheSameBytesAndARerunWritesNothing) {
    fs::path largest;
    uintmax_t most = 0;
    for (const auto& entry : fs::directory_iterator(goldens_dir())) {
        if (!entry.is_directory()) continue;
        uintmax_t size = 0;
        for (const auto& file : generated_in(entry.path())) size += fs::file_size(entry.path() / file);
        if (size > most) {
            most = size;
            largest = entry.path();
        }
    }
    ASSERT_FALSE(largest.empty());
    SCOPED_TRACE("golden case " + largest.filename().native());
    auto first = temp_dir("twice-first");
    auto second = temp_dir("twice-second");
    ASSERT_EQ(generate(largest, first), "");
    ASSERT_EQ(generate(largest, second), "");
    auto files = generated_in(first / "out");
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(files, generated_in(second / "out"));
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    for (const auto& file : files) {
        EXPECT_TRUE(read_file(first / "out" / file) == read_file(second / "out" / file)) << file;
        fs::last_write_time(first / "out" / file, long_ago);
    }

    ASSERT_EQ(generate(largest, first), "");
    EXPECT_EQ(generated_in(first / "out"), files);
    for (const auto& file : files) {
        EXPECT_EQ(fs::last_write_time(first / "out" / file), long_ago) << file << " was written again";
        EXPECT_TRUE(read_file(first / "out" / file) == read_file(second / "out" / file)) << file;
    }
    std::vector<std::string> others;
    for (const auto& entry : fs::recursive_directory_iterator(first / "out")) {
        if (entry.is_regular_file() && entry.path().extension() != ".rs") others.push_back(entry.path().native());
    }
    EXPECT_EQ(others, std::vector<std::string>{}) << "no temporary file is left behind";
    fs::remove_all(first);
    fs::remove_all(second);
}

}  // namespace
}  // namespace tolvane::goldens_test
