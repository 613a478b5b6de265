// Dependency files: make and ninja read every path written back as itself,
// paths neither can read are refused by name, and the file is written the
// way the modules are.
#include "tolvane/depfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/programs.h"

namespace tolvane::depfile_test {
namespace {

using testing::read_file;
using testing::run_shell;
using testing::shell_quote;
using testing::temp_dir;
using testing::write_file;

// `path` in a build.ninja file: "$", blank and ":" escaped with "$".
std::string ninja_path(std::string_view path) {
    std::string out;
    for (char c : path) {
        if (c == '$' || c == ' ' || c == ':') out += '$';
        out += c;
    }
    return out;
}

// What make reads from `rule` as the target and the prerequisites: the rule
// is included in a makefile whose own rule for the target (spelled as the
// dependency file spells it) prints $@, $< and $^.
std::string read_back_by_make(const std::filesystem::path& dir, const std::string& rule, const std::string& target) {
    write_file(dir / "dep.d", rule);
    write_file(dir / "Makefile", "include dep.d\n" + target + ":\n\t@:$(info [$@][$<][$^])\n");
    auto run = run_shell("cd " + shell_quote(dir.native()) + " && make -s -f Makefile 2>&1");
    return run.out;
}

// What ninja reads: an edge whose command copies the rule into its depfile;
// ninja then checks that the rule names the edge's output and records the
// prerequisites, which `ninja -t deps` lists one a line.
std::string read_back_by_ninja(const std::filesystem::path& dir, const std::string& rule,
                               const std::filesystem::path& target) {
    write_file(dir / "dep.d", rule);
    write_file(dir / "build.ninja", "rule copy\n  command = cp dep.d out.d && : > $out\n  depfile = out.d\n"
                                    "  deps = gcc\nbuild " + ninja_path(target.native()) + ": copy\n");
    auto build = run_shell("cd " + shell_quote(dir.native()) + " && ninja 2>&1");
    if (build.exit_code != 0) return "ninja failed: " + build.out;
    auto deps = run_shell("cd " + shell_quote(dir.native()) + " && ninja -t deps");
    std::string listed;
    std::istringstream lines(deps.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("    ")) listed += "[" + line.substr(4) + "]";
    }
    return listed;
}

TEST(DependencyFile, MakeAndNinjaReadEveryPathWrittenBackAsItself) {
    struct Case {
        std::string target;        // a file name in the test directory
        std::string prerequisite;  // another
    };
    const std::vector<Case> cases = {
        {"plain_capnp.rs", "plain.capnp"},
        {"with blank_capnp.rs", "with blank.capnp"},
        {"two  blanks_capnp.rs", " leading.capnp"},
        {"hash#1_capnp.rs", "hash#1.capnp"},
        {"colon:in_capnp.rs", "colon:in.capnp"},
        {"dollar$x_capnp.rs", "dollar$x.capnp"},
        {"percent_capnp.rs", "100%.capnp"},
        {"back\\slash_capnp.rs", "back\\slash.capnp"},
        {"back\\ blank_capnp.rs", "back\\ blank.capnp"},
        {"marks,+-_.~!@{}()_capnp.rs", "marks(1).capnp"},
        {"ünïcödé_capnp.rs", "ünïcödé.capnp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target + " / " + c.prerequisite);
        auto dir = temp_dir("depfile-read-back");
        auto target = dir / c.target;
        auto prerequisite = dir / c.prerequisite;
        write_file(prerequisite, "");
        auto rule = dependency_rule({target}, {prerequisite});
        ASSERT_TRUE(rule) << rule.error().display();
        auto target_only = dependency_rule({target}, {});
        ASSERT_TRUE(target_only) << target_only.error().display();
        std::string target_text = target_only->substr(0, target_only->size() - 2);  // less ":\n"
        EXPECT_EQ(read_back_by_make(dir, *rule, target_text),
                  "[" + target.native() + "][" + prerequisite.native() + "][" + prerequisite.native() + "]\n");
        EXPECT_EQ(read_back_by_ninja(dir, *rule, target), "[" + prerequisite.native() + "]");
        std::filesystem::remove_all(dir);
    }
}

TEST(DependencyFile, PathsThatMakeOrNinjaWouldReadAsOthersAreRefusedByName) {
    struct Case {
        std::string name;
        const char* why;
        bool as_target = false;  // refused only as a target
    };
    const std::vector<Case> cases = {
        {"tab\tx.capnp", "it holds a control character (a tab, for one), which ninja cannot read"},
        {"bell\x07.capnp", "it holds a control character (a tab, for one), which ninja cannot read"},
        {"line\nbreak.capnp", "it holds a line break"},
        {"star*.capnp", "it holds a wildcard character (* ? [ ]), which make expands and ninja cannot read"},
        {"what?.capnp", "it holds a wildcard character (* ? [ ]), which make expands and ninja cannot read"},
        {"[ab].capnp", "it holds a wildcard character (* ? [ ]), which make expands and ninja cannot read"},
        {"a=b.capnp", "it holds = ; or |, which make reads as part of the rule"},
        {"a;b.capnp", "it holds = ; or |, which make reads as part of the rule"},
        {"a|b.capnp", "it holds = ; or |, which make reads as part of the rule"},
        {"it's.capnp", "it holds a character that ninja cannot read in a dependency file (' \" & ^ ` < >)"},
        {"a\"b.capnp", "it holds a character that ninja cannot read in a dependency file (' \" & ^ ` < >)"},
        {"a&b.capnp", "it holds a character that ninja cannot read in a dependency file (' \" & ^ ` < >)"},
        {"a<b>.capnp", "it holds a character that ninja cannot read in a dependency file (' \" & ^ ` < >)"},
        {"ends:", "it ends in :, which ninja reads as the end of the target"},
        {"ends\\", "it ends in a backslash"},
        {"b\\#x.capnp", "it holds a backslash before # or :"},
        {"b\\:x.capnp", "it holds a backslash before # or :"},
        {"lib.a(member.o)", "it ends in (...), which make reads as a member of an archive"},
        {"100%_capnp.rs", "it holds %, which makes make read the rule as a pattern rule", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(quote(c.name));
        std::filesystem::path path = "/s/" + c.name;
        std::string message = "Failed: cannot write the path `" + path.native() + "` into a dependency file: " + c.why;
        auto as_prerequisite = dependency_rule({"/out/a_capnp.rs"}, {path});
        if (c.as_target) {
            EXPECT_TRUE(as_prerequisite);
        } else {
            ASSERT_FALSE(as_prerequisite);
            EXPECT_EQ(as_prerequisite.error().display(), message);
        }
        auto as_target = dependency_rule({path}, {"/s/a.capnp"});
        ASSERT_FALSE(as_target);
        EXPECT_EQ(as_target.error().display(), message);
    }
}

// Written like a module: through a new file renamed over the old one, never
// through what stands at the path.
TEST(DependencyFile, WrittenWholeOrNotAtAll) {
    auto dir = temp_dir("depfile-write");
    auto depfile = dir / "deps.d";
    const std::vector<std::filesystem::path> targets = {dir / "out" / "a_capnp.rs"};
    const std::vector<std::filesystem::path> prerequisites = {dir / "a.capnp"};
    const std::string rule = dir.native() + "/out/a_capnp.rs: " + dir.native() + "/a.capnp\n";

    ASSERT_TRUE(write_dependency_file(depfile, targets, prerequisites));
    EXPECT_EQ(read_file(depfile), rule);

    // A link at the path is replaced, not written through.
    auto elsewhere = dir / "elsewhere.d";
    write_file(elsewhere, "keep\n");
    std::filesystem::remove(depfile);
    std::filesystem::create_symlink(elsewhere, depfile);
    ASSERT_TRUE(write_dependency_file(depfile, targets, prerequisites));
    EXPECT_EQ(read_file(elsewhere), "keep\n");
    EXPECT_FALSE(std::filesystem::is_symlink(depfile));
    EXPECT_EQ(read_file(depfile), rule);

    // Something other than a file is refused before it is opened: a FIFO would block.
    std::filesystem::remove(depfile);
    ASSERT_EQ(::mkfifo(depfile.c_str(), 0644), 0);
    auto fifo = write_dependency_file(depfile, targets, prerequisites);
    ASSERT_FALSE(fifo);
    EXPECT_EQ(fifo.error().display(),
              "Failed: cannot write the dependency file `" + depfile.native() + "`: it is not a regular file");
    std::filesystem::remove(depfile);
    std::filesystem::create_directory(depfile);
    EXPECT_FALSE(write_dependency_file(depfile, targets, prerequisites));
    std::filesystem::remove(depfile);

    // A path that is also an output of the run: a module, directly or through
    // a link, or the raw request.
    std::filesystem::create_directories(dir / "out");
    write_file(targets[0], "// the module\n");
    std::filesystem::create_symlink(targets[0], dir / "link-to-module.d");
    for (const auto& [given, output] : std::vector<std::pair<std::filesystem::path, std::filesystem::path>>{
             {targets[0], targets[0]},
             {dir / "out" / ".." / "out" / "a_capnp.rs", targets[0]},
             {dir / "link-to-module.d", targets[0]},
             {dir / "raw.bin", dir / "raw.bin"}}) {
        SCOPED_TRACE(given.native());
        auto refused = write_dependency_file(given, targets, prerequisites, {dir / "raw.bin"});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().display(), "Failed: cannot write the dependency file `" + given.native() +
                                                 "`: it is the output file `" + output.native() + "`");
    }
    EXPECT_EQ(read_file(targets[0]), "// the module\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "raw.bin"));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tolvane::depfile_test
