// The schema files a compile read, found on disk as the compiler finds them,
// and the dependency rule written from them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "request/request_files.h"
#include "support/fixture.h"
#include "support/programs.h"
#include "tolvane/depfile.h"
#include "tolvane/schema_files.h"

namespace tolvane::schema_files_test {
namespace {

using testing::shell_quote;

// Writes a file, making its directories first.
void write_file(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    testing::write_file(path, text);
}

// Runs the body with `dir` as the process's working directory.
template <class F>
void in_directory(const std::filesystem::path& dir, F&& body) {
    auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    body();
    std::filesystem::current_path(before);
}

// A tree of schemas: app/main.capnp imports a file beside it relatively
// (which imports one more), one through an import directory (which imports
// one more relatively), a system schema, and one it never uses (listed all
// the same: whether the compiler opened it cannot be told).
class SchemaFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        write_file(work_ / "app/main.capnp",
                   "@0xd0e1f2a3b4c5d601;\n"
                   "using Leaf = import \"sub/leaf.capnp\";\n"
                   "using Abs = import \"/lib/abs.capnp\";\n"
                   "using Cxx = import \"/capnp/c++.capnp\";\n"
                   "using Unused = import \"unused.capnp\";\n"
                   "$Cxx.namespace(\"app\");\n"
                   "struct Main { leaf @0 :Leaf.Leaf; abs @1 :Abs.Abs; }\n");
        write_file(work_ / "app/unused.capnp", "@0xd0e1f2a3b4c5d602;\nstruct Unused {}\n");
        write_file(work_ / "app/sub/leaf.capnp",
                   "@0xd0e1f2a3b4c5d603;\nusing import \"deeper.capnp\".Deeper;\nstruct Leaf { d @0 :Deeper; }\n");
        write_file(work_ / "app/sub/deeper.capnp", "@0xd0e1f2a3b4c5d604;\nstruct Deeper {}\n");
        write_file(work_ / "inc/lib/abs.capnp",
                   "@0xd0e1f2a3b4c5d605;\nusing import \"more.capnp\".More;\nstruct Abs { m @0 :More; }\n");
        write_file(work_ / "inc/lib/more.capnp", "@0xd0e1f2a3b4c5d606;\nstruct More {}\n");
        std::filesystem::create_directories(work_ / "crate");
    }

    // The request of `capnp compile -o- ARGS` run in `cwd`.
    RequestFiles compile(const std::filesystem::path& cwd, const std::string& args) {
        auto request = dir_ / "request.bin";
        auto run = testing::run_shell("cd " + shell_quote(cwd.native()) + " && capnp compile -o- " + args + " > " +
                                      shell_quote(request.native()));
        EXPECT_EQ(run.exit_code, 0) << run.err;
        auto message = RequestMessage::from_bytes(testing::read_file(request));
        EXPECT_TRUE(message) << message.error().display();
        if (!message) return {};
        auto files = request_files((*message)->root());
        EXPECT_TRUE(files) << files.error().display();
        return files ? *files : RequestFiles{};
    }

    std::filesystem::path dir_ = testing::temp_dir("schema-files");
    std::filesystem::path work_ = dir_ / "work";
};

TEST_F(SchemaFiles, NamesAsTheCompilerGivesThem) {
    RequestFiles files = compile(work_, "--import-path=inc app/main.capnp");
    ASSERT_EQ(files.requested.size(), 1u);
    EXPECT_EQ(files.requested[0].display_name, "app/main.capnp");
    auto imports = files.requested[0].imports;
    std::sort(imports.begin(), imports.end());
    EXPECT_EQ(imports,
              (std::vector<std::string>{"/capnp/c++.capnp", "/lib/abs.capnp", "sub/leaf.capnp", "unused.capnp"}));
    // Files with nodes in the request: the unused import has none.
    auto loaded = files.loaded;
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ(loaded, (std::vector<std::string>{"app/sub/deeper.capnp", "app/sub/leaf.capnp", "capnp/c++.capnp",
                                                "lib/abs.capnp", "lib/more.capnp"}));
}

TEST_F(SchemaFiles, FoundWhereTheCompilerFoundThem) {
    const std::string work = work_.native();
    struct Case {
        const char* name;
        std::filesystem::path cwd;
        std::string args;
        SchemaSearch search;
        std::vector<std::filesystem::path> paths;
    };
    const std::vector<Case> cases = {
        {"below the working directory", work_, "--import-path=inc app/main.capnp", {{}, {"inc"}, true},
         {"app/main.capnp", "/usr/include/capnp/c++.capnp", "app/sub/deeper.capnp", "app/sub/leaf.capnp",
          "app/unused.capnp", "inc/lib/abs.capnp", "inc/lib/more.capnp"}},
        {"below a source prefix, relative", work_ / "crate",
         "--src-prefix=../app --import-path=../inc ../app/main.capnp", {{"../app"}, {"../inc"}, true},
         {"../app/main.capnp", "../app/sub/deeper.capnp", "../app/sub/leaf.capnp", "../app/unused.capnp",
          "../inc/lib/abs.capnp", "../inc/lib/more.capnp", "/usr/include/capnp/c++.capnp"}},
        {"outside the working directory, absolute", work_ / "crate",
         "--import-path=" + work + "/inc " + work + "/app/main.capnp", {{}, {work + "/inc"}, true},
         {work + "/app/main.capnp", work + "/app/sub/deeper.capnp", work + "/app/sub/leaf.capnp",
          work + "/app/unused.capnp", work + "/inc/lib/abs.capnp", work + "/inc/lib/more.capnp",
          "/usr/include/capnp/c++.capnp"}},
        {"requested files first in request order, each once", work_,
         "--import-path=inc app/sub/leaf.capnp app/main.capnp app/sub/leaf.capnp", {{}, {"inc"}, true},
         {"app/sub/leaf.capnp", "app/main.capnp", "/usr/include/capnp/c++.capnp", "app/sub/deeper.capnp",
          "app/unused.capnp", "inc/lib/abs.capnp", "inc/lib/more.capnp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RequestFiles files = compile(c.cwd, c.args);
        in_directory(c.cwd, [&] { EXPECT_EQ(schema_file_paths(files, c.search), c.paths); });
    }
}

TEST_F(SchemaFiles, ImportDirectoriesAreSearchedInOrderAndTheStandardOnesLast) {
    // The same absolute import exists in two import directories and in the
    // standard one: the first import directory holding it wins.
    write_file(work_ / "first/capnp/c++.capnp", "@0xd0e1f2a3b4c5d607;\nannotation namespace(file) :Text;\n");
    write_file(work_ / "second/capnp/c++.capnp", "@0xd0e1f2a3b4c5d607;\nannotation namespace(file) :Text;\n");
    write_file(work_ / "s.capnp", "@0xd0e1f2a3b4c5d608;\nusing Cxx = import \"/capnp/c++.capnp\";\n$Cxx.namespace(\"s\");\n");
    RequestFiles files = compile(work_, "--import-path=second --import-path=first s.capnp");
    in_directory(work_, [&] {
        EXPECT_EQ(schema_file_paths(files, {{}, {"second", "first"}, true}),
                  (std::vector<std::filesystem::path>{"s.capnp", "second/capnp/c++.capnp"}));
        // Without the import directories only the standard folder has it.
        EXPECT_EQ(schema_file_paths(files, {{}, {}, true}),
                  (std::vector<std::filesystem::path>{"s.capnp", "/usr/include/capnp/c++.capnp"}));
        // With neither, the file is not found and left out.
        EXPECT_EQ(schema_file_paths(files, {{}, {}, false}), (std::vector<std::filesystem::path>{"s.capnp"}));
    });
}

// A constant's value taken from an import leaves no node of the imported
// file in the request, nor of what that file imports in turn: those are
// found by reading the imports out of the schema text, where comments and
// texts that mention an import do not count, and embedded files count too.
TEST_F(SchemaFiles, ImportsThatLeaveNoNodesAreFoundInTheText) {
    write_file(work_ / "c/top.capnp",
               "@0xd0e1f2a3b4c5d611;\nusing Values = import \"values.capnp\";\nconst greeting :Text = Values.name;\n");
    write_file(work_ / "c/values.capnp",
               "@0xd0e1f2a3b4c5d612;\n# import \"commented.capnp\"\nusing Deep = import \"deep/names.capnp\";\n"
               "const name :Text = Deep.first;\nconst note :Text = \"import \\\"quoted.capnp\\\"\";\n"
               "const blob :Data = embed \"blob.bin\";\n");
    write_file(work_ / "c/deep/names.capnp", "@0xd0e1f2a3b4c5d613;\nconst first :Text = \"first\";\n");
    for (const char* decoy : {"c/commented.capnp", "c/quoted.capnp"}) write_file(work_ / decoy, "@0xd0e1f2a3b4c5d614;\n");
    write_file(work_ / "c/blob.bin", "bytes");
    RequestFiles files = compile(work_, "c/top.capnp");
    EXPECT_EQ(files.loaded, std::vector<std::string>{});
    in_directory(work_, [&] {
        EXPECT_EQ(schema_file_paths(files, {}), (std::vector<std::filesystem::path>{"c/top.capnp", "c/blob.bin",
                                                                                    "c/deep/names.capnp",
                                                                                    "c/values.capnp"}));
    });
}

// A requested file's imports come from the request, its embeds from its
// text; an embedded file is listed but not read for imports of its own.
TEST_F(SchemaFiles, EmbedsOfARequestedFileAreListed) {
    write_file(work_ / "e/page.capnp",
               "@0xd0e1f2a3b4c5d621;\nconst page :Text = embed \"page.html\";\n"
               "const logo :Data = embed \"/assets/logo.bin\";\n");
    write_file(work_ / "e/page.html", "<p>using X = import \"decoy.capnp\";</p>");
    write_file(work_ / "e/decoy.capnp", "@0xd0e1f2a3b4c5d622;\n");
    write_file(work_ / "inc/assets/logo.bin", "logo");
    RequestFiles files = compile(work_, "--import-path=inc e/page.capnp");
    in_directory(work_, [&] {
        auto found = find_schema_files(files, {{}, {"inc"}, true});
        EXPECT_EQ(found.paths,
                  (std::vector<std::filesystem::path>{"e/page.capnp", "e/page.html", "inc/assets/logo.bin"}));
        EXPECT_EQ(found.warnings, std::vector<std::string>{});
    });
}

// A file that cannot be found is left out of the rule and named in a
// warning with the option that would find it.
TEST_F(SchemaFiles, FilesFoundNowhereAreWarnings) {
    write_file(work_ / "app/page.capnp", "@0xd0e1f2a3b4c5d623;\nconst page :Text = embed \"page.html\";\n");
    write_file(work_ / "app/page.html", "page");
    struct Case {
        const char* name;
        std::filesystem::path cwd;
        std::string args;
        SchemaSearch search;
        std::vector<std::vector<std::string>> warnings;  // the texts each warning holds
    };
    const std::vector<Case> cases = {
        {"every option given: no warning", work_ / "crate",
         "--src-prefix=../app --import-path=../inc ../app/main.capnp", {{"../app"}, {"../inc"}, true}, {}},
        {"a source prefix missing", work_ / "crate", "--src-prefix=../app --import-path=../inc ../app/main.capnp",
         {{}, {"../inc"}, true},
         {{"schema file `main.capnp`", "--src-prefix"}}},
        {"an import directory missing", work_, "--import-path=inc app/main.capnp", {{}, {}, true},
         // what the missing file imports is not found either
         {{"`/lib/abs.capnp`, imported by `app/main.capnp`", "--import-path"},
          {"schema file `lib/more.capnp`", "--import-path"}}},
        {"an embedded file gone", work_, "app/page.capnp", {{}, {}, true},
         {{"`page.html`, embedded by `app/page.capnp`", "beside it"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RequestFiles files = compile(c.cwd, c.args);
        if (std::string_view(c.name) == "an embedded file gone") std::filesystem::remove(work_ / "app/page.html");
        in_directory(c.cwd, [&] {
            auto found = find_schema_files(files, c.search);
            ASSERT_EQ(found.warnings.size(), c.warnings.size()) << ::testing::PrintToString(found.warnings);
            for (size_t i = 0; i < c.warnings.size(); ++i) {
                for (const auto& text : c.warnings[i]) {
                    EXPECT_NE(found.warnings[i].find(text), std::string::npos) << found.warnings[i];
                }
            }
            EXPECT_EQ(found.paths, schema_file_paths(files, c.search));
        });
    }
}

TEST(DependencyRule, EscapesAndAbsolutePaths) {
    auto cwd = std::filesystem::current_path().native();
    struct Case {
        const char* name;
        std::vector<std::filesystem::path> targets;
        std::vector<std::filesystem::path> prerequisites;
        std::string rule;
    };
    const std::vector<Case> cases = {
        {"plain", {"/out/a_capnp.rs", "/out/b_capnp.rs"}, {"/s/a.capnp", "/s/b.capnp"},
         "/out/a_capnp.rs /out/b_capnp.rs: /s/a.capnp /s/b.capnp\n"},
        {"blank, hash and dollar", {"/out dir/x#1_capnp.rs"}, {"/s/$v/a b.capnp"},
         "/out\\ dir/x\\#1_capnp.rs: /s/$$v/a\\ b.capnp\n"},
        {"relative paths become absolute", {"out/../out/a_capnp.rs"}, {"./a.capnp"},
         cwd + "/out/a_capnp.rs: " + cwd + "/a.capnp\n"},
        {"no prerequisites", {"/out/a_capnp.rs"}, {}, "/out/a_capnp.rs:\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rule = dependency_rule(c.targets, c.prerequisites);
        ASSERT_TRUE(rule) << rule.error().display();
        EXPECT_EQ(*rule, c.rule);
    }
    auto broken = dependency_rule({"/out/a_capnp.rs"}, {"/s/line\nbreak.capnp"});
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().display(),
              "Failed: cannot write the path `/s/line\nbreak.capnp` into a dependency file: it holds a line break");
}

}  // namespace
}  // namespace tolvane::schema_files_test
