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
#include <map>
#include <optional>
#include <sstream>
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
// the plugin, empty on success. `environment` ("NAME=value …") is set for the plugin.
std::string generate(const fs::path& case_dir, const fs::path& work, const std::string& environment = "") {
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
    std::string plugin = environment + " " + shell_quote(TOLVANE_PLUGIN_PATH) + " --output " + shell_quote((work / "out").native());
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

// A generated line under TOLVANE_TRACE=1: the line and the place its trace names.
struct TracedLine {
    std::string_view text;
    std::string file;  // from the repository root
    unsigned line = 0;
};

std::optional<TracedLine> split_trace(std::string_view line) {
    size_t at = line.rfind(" // tolvane/");
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view place = line.substr(at + 4);
    size_t colon = place.rfind(':');
    if (colon == std::string_view::npos || colon + 1 == place.size()) return std::nullopt;
    unsigned number = 0;
    for (char c : place.substr(colon + 1)) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    return TracedLine{line.substr(0, at), std::string(place.substr(0, colon)), number};
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// True when `text` is what the template line `pattern` writes with some
// values in its holes.
bool fits_template(std::string_view text, std::string_view pattern) {
    std::vector<std::string_view> pieces;  // the literal runs between holes
    size_t pos = 0;
    for (size_t open; (open = pattern.find("«", pos)) != std::string_view::npos;) {
        size_t close = pattern.find("»", open);
        if (close == std::string_view::npos) break;
        pieces.push_back(pattern.substr(pos, open - pos));
        pos = close + std::string_view("»").size();
    }
    pieces.push_back(pattern.substr(pos));
    if (pieces.size() == 1) return text == pattern;
    if (!text.starts_with(pieces.front()) || !text.ends_with(pieces.back())) return false;
    if (pieces.front().size() + pieces.back().size() > text.size()) return false;
    std::string_view middle = text.substr(pieces.front().size(), text.size() - pieces.front().size() - pieces.back().size());
    for (size_t i = 1; i + 1 < pieces.size(); ++i) {
        size_t found = middle.find(pieces[i]);
        if (found == std::string_view::npos) return false;
        middle.remove_prefix(found + pieces[i].size());
    }
    return true;
}

std::string_view trim_left(std::string_view text) {
    size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// The template text that the source line `source` holds: the literal of a
// one-line "…"_t template, or the line itself inside a multi-line one.
std::string template_on(std::string_view source) {
    size_t end = source.find("\"_t");
    if (end == std::string_view::npos) return std::string(trim_left(source));
    size_t start = source.find('"');
    std::string literal;
    for (size_t i = start + 1; i < end; ++i) {
        if (source[i] == '\\' && i + 1 < end) ++i;
        literal += source[i];
    }
    return literal;
}

// Under TOLVANE_TRACE=1 every line of every case names the template that
// wrote it: without the comments the output is the golden, byte for byte;
// each named place exists, and holds the template line the generated line
// fits (holes taken as any text), or a line() / append_line() call.
TEST(Goldens, TraceNamesTheTemplateOfEveryLine) {
    std::map<std::string, std::vector<std::string>> sources;
    auto source_line = [&](const std::string& file, unsigned number) -> const std::string* {
        auto [it, inserted] = sources.try_emplace(file);
        if (inserted && fs::exists(source_dir() / file)) it->second = split_lines(read_file(source_dir() / file));
        if (number == 0 || number > it->second.size()) return nullptr;
        return &it->second[number - 1];
    };
    size_t traced = 0, by_template = 0, by_call = 0;
    std::set<std::string> files_named;
    for (const auto& entry : fs::directory_iterator(goldens_dir())) {
        if (!entry.is_directory()) continue;
        const fs::path& case_dir = entry.path();
        SCOPED_TRACE("golden case " + case_dir.filename().native());
        auto work = temp_dir("trace-" + case_dir.filename().native());
        ASSERT_EQ(generate(case_dir, work, "TOLVANE_TRACE=1"), "");
        for (const auto& file : generated_in(work / "out")) {
            std::string untraced;
            for (const std::string& line : split_lines(read_file(work / "out" / file))) {
                if (line.empty()) {
                    untraced += "\n";
                    continue;
                }
                auto trace = split_trace(line);
                if (!trace) {
                    ADD_FAILURE() << file << ": a line without a trace: " << line;
                    continue;
                }
                ++traced;
                files_named.insert(trace->file);
                untraced += std::string(trace->text) + "\n";
                const std::string* source = source_line(trace->file, trace->line);
                if (source == nullptr) {
                    ADD_FAILURE() << file << ": the trace names no source line: " << line;
                } else if (fits_template(trim_left(trace->text), template_on(*source))) {
                    ++by_template;
                } else if (source->find("line(") != std::string::npos) {
                    ++by_call;
                } else {
                    ADD_FAILURE() << file << ": the line\n  " << trace->text << "\nis not written by "
                                  << trace->file << ":" << trace->line << "\n  " << *source;
                }
            }
            EXPECT_TRUE(untraced == read_file(case_dir / file)) << file << " differs from its golden without the trace";
        }
        fs::remove_all(work);
    }
    EXPECT_GT(by_template, traced / 2) << "most lines come from templates";
    EXPECT_GT(by_call, 0u);
    EXPECT_TRUE(files_named.contains("tolvane/src/emit/setters.cpp"));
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
