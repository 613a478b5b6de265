// The generator as a schema-compiler plugin (tools/plugin.cpp), run as a
// program: as `capnp compile -o PLUGIN:DIR` runs it, and as a filter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/programs.h"

namespace tolvane::plugin_test {
namespace {

using testing::header_only_module;
using testing::read_file;
using testing::shell_quote;
using testing::temp_dir;
using testing::write_file;

const std::string PLUGIN = shell_quote(TOLVANE_PLUGIN_PATH);

class PluginTest : public ::testing::Test {
  protected:
    void SetUp() override {
        write_file(dir_ / "empty-file.capnp", "@0xe1d4c2b6a8f30a11;\nusing Rust = import \"/rust.capnp\";\n");
    }

    // capnp compile of the empty schema, run in the test directory.
    std::string compile_command(const std::string& output) const {
        return "cd " + shell_quote(dir_.native()) + " && capnp compile --no-standard-import -I " +
               shell_quote((testing::source_dir() / "schemas").native()) + " -o " + output + " empty-file.capnp";
    }
    std::string version() const {
        return testing::compiler_version_of(testing::compile_request(
            {{"empty-file.capnp", read_file(dir_ / "empty-file.capnp")}}, {"empty-file.capnp"}));
    }

    std::filesystem::path dir_ = temp_dir("plugin");
    std::filesystem::path out_ = dir_ / "out";
};

TEST_F(PluginTest, RunsAsASchemaCompilerPlugin) {
    std::filesystem::create_directories(out_);
    auto run = testing::run_shell(compile_command(PLUGIN + ":" + shell_quote(out_.native())));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(out_ / "empty_file_capnp.rs"), header_only_module("empty-file.capnp", version()));
}

TEST_F(PluginTest, RunsAsAFilter) {
    auto raw = dir_ / "raw.bin";
    auto run = testing::run_shell(compile_command("-") + " | " + PLUGIN + " --output " + shell_quote(out_.native()) +
                                  " --raw-request=" + shell_quote(raw.native()));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(out_ / "empty_file_capnp.rs"), header_only_module("empty-file.capnp", version()));
    auto message = RequestMessage::from_bytes(read_file(raw));
    ASSERT_TRUE(message) << message.error().display();
    EXPECT_STREQ((*message)->root().getRequestedFiles()[0].getFilename().cStr(), "empty-file.capnp");
}

TEST_F(PluginTest, OutputDefaultsToTheWorkingDirectory) {
    auto run = testing::run_shell(compile_command("-") + " > request.bin && " + PLUGIN + " < request.bin");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(read_file(dir_ / "empty_file_capnp.rs"), header_only_module("empty-file.capnp", version()));
}

TEST_F(PluginTest, ParentModuleAndCrateOptionsReachTheGenerator) {
    std::string request = testing::compile_request(
        {{"dep.capnp", "@0xe1d4c2b6a8f30a12;\nstruct Thing { a @0 :Text; }\n"},
         {"main.capnp",
          "@0xe1d4c2b6a8f30a13;\nusing Dep = import \"dep.capnp\";\n"
          "struct Holder { thing @0 :Dep.Thing; local @1 :Local; }\nstruct Local { b @0 :Text; }\n"}},
        {"main.capnp"});
    write_file(dir_ / "request.bin", request);
    auto run = testing::run_shell(PLUGIN + " --output " + shell_quote(out_.native()) +
                                  " --parent-module gen::schemas --crate-provides other_crate=0xe1d4c2b6a8f30a12 < " +
                                  shell_quote((dir_ / "request.bin").native()));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string text = read_file(out_ / "main_capnp.rs");
    EXPECT_NE(text.find("::other_crate::dep_capnp::thing::"), std::string::npos);
    EXPECT_NE(text.find("crate::gen::schemas::main_capnp::local::"), std::string::npos);
}

TEST(Plugin, HelpPrintsUsage) {
    auto run = testing::run_shell(PLUGIN + " --help");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.out.starts_with("Usage: tolvane-plugin")) << run.out;
    for (const char* option : {"--output", "--parent-module", "--crate-provides", "--raw-request", "--depfile",
                               "--src-prefix", "--import-path", "--no-standard-import", "--version", "--help"}) {
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(run.err, "");
}

TEST(Plugin, VersionPrintsTheProjectVersion) {
    auto run = testing::run_shell(PLUGIN + " --version");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "tolvane-plugin version " TOLVANE_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

// The dependency file of the filter mode names every generated file and
// every schema file the request was made from, found through the same
// source prefixes and import directories as the compiler's.
TEST_F(PluginTest, DepfileNamesOutputsAndEverySchemaRead) {
    std::filesystem::create_directories(dir_ / "src/sub");
    write_file(dir_ / "src/app-main.capnp",
               "@0xe1d4c2b6a8f30a14;\nusing Rust = import \"/rust.capnp\";\nusing import \"sub/dep.capnp\".Dep;\n"
               "struct Main $Rust.name(\"Top\") { d @0 :Dep; }\n");
    write_file(dir_ / "src/sub/dep.capnp", "@0xe1d4c2b6a8f30a15;\nstruct Dep {}\n");
    auto schemas = testing::source_dir() / "schemas";
    std::string capnp = "cd " + shell_quote(dir_.native()) + " && capnp compile -o - --no-standard-import -I " +
                        shell_quote(schemas.native()) + " --src-prefix=src src/app-main.capnp";
    auto depfile = dir_ / "deps" / "main.d";
    std::filesystem::create_directories(depfile.parent_path());
    auto run = testing::run_shell(capnp + " | " + PLUGIN + " --output out --depfile " + shell_quote(depfile.native()) +
                                  " --src-prefix src --import-path " + shell_quote(schemas.native()) +
                                  " --no-standard-import");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(read_file(depfile), out_.native() + "/app_main_capnp.rs: " + dir_.native() + "/src/app-main.capnp " +
                                      schemas.native() + "/rust.capnp " + dir_.native() + "/src/sub/dep.capnp\n");

    auto unwritable = testing::run_shell(capnp + " | " + PLUGIN + " --output out --depfile " +
                                         shell_quote((dir_ / "none" / "x.d").native()));
    EXPECT_EQ(unwritable.exit_code, 1);
    EXPECT_EQ(unwritable.err, "Failed: cannot write the dependency file `" + (dir_ / "none" / "x.d").native() +
                                  "`: No such file or directory\n");
}

TEST(Plugin, BadOptionsFailWithAnErrorRecord) {
    struct Case {
        std::string args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"--bogus", "Failed: unknown argument `--bogus` (see --help)\n"},
        {"extra", "Failed: unknown argument `extra` (see --help)\n"},
        {"--output", "Failed: option --output needs a value\n"},
        {"--depfile", "Failed: option --depfile needs a value\n"},
        {"--import-path", "Failed: option --import-path needs a value\n"},
        {"--crate-provides nocrate", "Failed: --crate-provides expects CRATE=0xID, got `nocrate`\n"},
        {"--crate-provides x=1234", "Failed: --crate-provides expects CRATE=0xID, got `x=1234`\n"},
        {"--crate-provides x=0xZZ", "Failed: --crate-provides expects CRATE=0xID, got `x=0xZZ`\n"},
        {"--crate-provides =0x12", "Failed: --crate-provides expects CRATE=0xID, got `=0x12`\n"},
        {"--crate-provides x=0x1ffffffffffffffff", "Failed: --crate-provides expects CRATE=0xID, got `x=0x1ffffffffffffffff`\n"},
        {"--parent-module a::::b", "Failed: empty segment in module path `a::::b`\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        auto run = testing::run_shell(PLUGIN + " " + c.args + " < /dev/null");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}

TEST(Plugin, GenerationFailuresFailWithAnErrorRecord) {
    auto dir = temp_dir("plugin-failures");
    write_file(dir / "hostile.bin", testing::hand_built_request({{0x1234, "ghost.capnp"}}, {0x1234}));
    write_file(dir / "a-file", "");
    write_file(dir / "good.bin", testing::hand_built_request({{0x1235, "good.capnp"}}));
    struct Case {
        const char* name;
        std::string command;
        std::string err_prefix;
    };
    const std::vector<Case> cases = {
        {"no request", PLUGIN + " < /dev/null", "Failed: "},
        {"output below a file", PLUGIN + " --output a-file/x < good.bin", "Failed: "},
        {"inconsistent request", PLUGIN + " < hostile.bin",
         "tolvane-plugin: inconsistent request: node not in the request: 4660"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = testing::run_shell("cd " + shell_quote(dir.native()) + " && " + c.command);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_TRUE(run.err.starts_with(c.err_prefix)) << run.err;
        EXPECT_TRUE(run.err.ends_with("\n"));
    }
}

}  // namespace
}  // namespace tolvane::plugin_test
