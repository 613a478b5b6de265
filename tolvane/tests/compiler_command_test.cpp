#include "tolvane/compiler_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/programs.h"

namespace tolvane::compiler_command_test {
namespace {

using testing::header_only_module;
using testing::read_file;
using testing::ScopedEnv;
using testing::temp_dir;
using testing::write_file;
using testing::write_script;

const std::string INSTALL_ADVICE =
    "Please verify that version 0.5.2 or higher of the capnp executable is installed on your system. "
    "See https://capnproto.org/install.html";

// A schema file without declarations: its module is the header alone.
const std::string& empty_request() {
    static const std::string bytes = testing::compile_request(
        {{"empty.capnp", "@0xf8ad42806428da15;\nusing Rust = import \"/rust.capnp\";\n"}}, {"empty.capnp"});
    return bytes;
}

std::vector<std::string> lines_of(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs each test with fake compilers in a fresh directory. A fake answers
// `--version` with its version body; for anything else it records its
// arguments and its initial environment, then runs its compile body, which
// by default prints the request of an empty schema file.
class CompilerCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(out_);
        write_file(request_, empty_request());
        write_file(dir_ / "a.capnp", "");
        write_file(dir_ / "b.capnp", "");
    }

    std::filesystem::path fake(std::string_view version_body = "exit 0",
                               std::string_view compile_body = "cat \"$REQUEST\"") {
        std::string q = testing::shell_quote(dir_.native());
        std::string script = "DIR=" + q + "\nREQUEST=\"$DIR/request.bin\"\n" +
                             "printf '%s\\n' \"$1\" >> \"$DIR/calls\"\n"
                             "if [ \"$1\" = \"--version\" ]; then\n" +
                             std::string(version_body) +
                             "\nexit 0\nfi\n"
                             "printf '%s\\n' \"$@\" > \"$DIR/args\"\n"
                             "tr '\\0' '\\n' < /proc/$$/environ > \"$DIR/env\"\n" +
                             std::string(compile_body);
        return write_script(dir_ / ("capnp-fake-" + std::to_string(fakes_++)), script);
    }

    // The first argument of every run of the fake, in order.
    std::vector<std::string> calls() const { return lines_of(dir_ / "calls"); }
    std::vector<std::string> args() const { return lines_of(dir_ / "args"); }

    CompilerCommand command(const std::filesystem::path& compiler) const {
        CompilerCommand command;
        command.executable_path(compiler).output_path(out_);
        return command;
    }

    std::string version() const { return testing::compiler_version_of(empty_request()); }

    std::filesystem::path dir_ = temp_dir("compiler-command");
    std::filesystem::path out_ = dir_ / "out";
    std::filesystem::path request_ = dir_ / "request.bin";
    int fakes_ = 0;
};

TEST_F(CompilerCommandTest, ProbeFailuresCarryTheInstallAdvice) {
    write_file(dir_ / "not-executable", "#!/bin/sh\nexit 0\n");
    struct Case {
        const char* name;
        std::filesystem::path compiler;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"program missing", dir_ / "no-such-capnp",
         "Failed to execute `capnp --version`: No such file or directory. " + INSTALL_ADVICE},
        {"program not executable", dir_ / "not-executable",
         "Failed to execute `capnp --version`: Permission denied. " + INSTALL_ADVICE},
        {"probe exits with 3", fake("exit 3"),
         "`capnp --version` returned an error: exit status: 3. " + INSTALL_ADVICE},
        {"probe killed", fake("kill -9 $$"),
         "`capnp --version` returned an error: signal: 9 (SIGKILL). " + INSTALL_ADVICE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir_ / "calls");
        auto result = command(c.compiler).file(dir_ / "a.capnp").run();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), Error::failed(c.message));
        EXPECT_FALSE(std::filesystem::exists(dir_ / "args")) << "the compile step must not start";
    }
}

TEST_F(CompilerCommandTest, ProbeOutputIsCapturedNotPassedOn) {
    auto compiler = fake("echo 'Cap'\"'\"'n Proto version 9.9'; echo 'probe noise' >&2");
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    auto result = command(compiler).run();
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

TEST_F(CompilerCommandTest, ArgumentsComeInFixedOrder) {
    auto compiler = fake();
    auto result = command(compiler)
                      .file(dir_ / "a.capnp")
                      .src_prefix("prefix-one")
                      .import_path("import-one")
                      .file(dir_ / "b.capnp")
                      .no_standard_import(true)
                      .src_prefix("prefix-two")
                      .import_path("import-two")
                      .run();
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(args(), (std::vector<std::string>{"compile", "-o", "-", "--no-standard-import",
                                                "--import-path=import-one", "--import-path=import-two",
                                                "--src-prefix=prefix-one", "--src-prefix=prefix-two",
                                                (dir_ / "a.capnp").native(), (dir_ / "b.capnp").native()}));
    EXPECT_EQ(calls(), (std::vector<std::string>{"--version", "compile"}));
}

TEST_F(CompilerCommandTest, WithoutFilesOnlyTheOptionsArePassed) {
    auto result = command(fake()).src_prefix("schemas").no_standard_import(false).run();
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(args(), (std::vector<std::string>{"compile", "-o", "-", "--src-prefix=schemas"}));
}

TEST_F(CompilerCommandTest, CompileChildGetsTheEnvironmentWithoutPwd) {
    ScopedEnv pwd("PWD", "/somewhere/else");
    ScopedEnv marker("TOLVANE_TEST_MARKER", "kept");
    auto result = command(fake()).run();
    ASSERT_TRUE(result) << result.error().display();
    auto env = lines_of(dir_ / "env");
    EXPECT_NE(std::find(env.begin(), env.end(), "TOLVANE_TEST_MARKER=kept"), env.end());
    for (const auto& entry : env) EXPECT_FALSE(entry.starts_with("PWD=")) << entry;
}

TEST_F(CompilerCommandTest, MissingInputFileStopsBeforeCompiling) {
    auto compiler = fake();
    auto result = command(compiler).file(dir_ / "a.capnp").file("missing.capnp").file("also-missing.capnp").run();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              Error::failed("Unable to stat capnp input file `missing.capnp` in working directory `" +
                            std::filesystem::current_path().native() +
                            "`: No such file or directory.  Please check that the file exists and is "
                            "accessible for read."));
    EXPECT_EQ(calls(), (std::vector<std::string>{"--version"}));
}

TEST_F(CompilerCommandTest, MissingInputFileInAVanishedWorkingDirectory) {
    auto compiler = fake();
    auto home = std::filesystem::current_path();
    auto gone = dir_ / "gone";
    std::filesystem::create_directories(gone);
    ASSERT_EQ(::chdir(gone.c_str()), 0);
    std::filesystem::remove(gone);
    auto result = command(compiler).file("missing.capnp").run();
    ASSERT_EQ(::chdir(home.c_str()), 0);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message,
              "Unable to stat capnp input file `missing.capnp` in working directory <unknown working directory>: "
              "No such file or directory.  Please check that the file exists and is accessible for read.");
}

TEST_F(CompilerCommandTest, OutputDirectoryComesFromOutputPathElseOutDir) {
    const std::string no_out_dir =
        "Could not access `OUT_DIR` environment variable: environment variable not found. You might need to set "
        "it up or instead create your own output structure using `CompilerCommand::output_path`";
    auto compiler = fake();
    auto env_dir = dir_ / "from-env";
    std::filesystem::create_directories(env_dir);
    {
        SCOPED_TRACE("neither: the error comes after the files were checked, before compiling");
        ScopedEnv out_dir("OUT_DIR", std::nullopt);
        CompilerCommand bare;
        auto result = bare.executable_path(compiler).file(dir_ / "a.capnp").run();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), Error::failed(no_out_dir));
        EXPECT_EQ(calls(), (std::vector<std::string>{"--version"}));

        auto missing_file = CompilerCommand().executable_path(compiler).file(dir_ / "nope.capnp").run();
        ASSERT_FALSE(missing_file);
        EXPECT_TRUE(missing_file.error().message.starts_with("Unable to stat capnp input file")) << missing_file.error().message;
    }
    {
        SCOPED_TRACE("OUT_DIR that is not UTF-8");
        ScopedEnv out_dir("OUT_DIR", "bad-\xff-dir");
        auto result = CompilerCommand().executable_path(compiler).run();
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().message.starts_with(
            "Could not access `OUT_DIR` environment variable: environment variable was not valid unicode: "))
            << result.error().message;
        EXPECT_TRUE(result.error().message.ends_with(". You might need to set it up or instead create your own "
                                                     "output structure using `CompilerCommand::output_path`"));
    }
    {
        SCOPED_TRACE("output_path set: OUT_DIR is not read");
        ScopedEnv out_dir("OUT_DIR", "bad-\xff-dir");
        auto result = command(compiler).run();
        ASSERT_TRUE(result) << result.error().display();
        EXPECT_TRUE(std::filesystem::exists(out_ / "empty_capnp.rs"));
    }
    {
        SCOPED_TRACE("OUT_DIR alone");
        ScopedEnv out_dir("OUT_DIR", env_dir.native());
        auto result = CompilerCommand().executable_path(compiler).run();
        ASSERT_TRUE(result) << result.error().display();
        EXPECT_EQ(read_file(env_dir / "empty_capnp.rs"), header_only_module("empty.capnp", version()));
    }
}

TEST_F(CompilerCommandTest, FailureStatusAfterACompleteRequestKeepsTheFiles) {
    struct Case {
        const char* compile_body;
        std::string status;
    };
    const std::vector<Case> cases = {
        {"cat \"$REQUEST\"; exit 3", "exit status: 3"},
        {"cat \"$REQUEST\"; kill -9 $$", "signal: 9 (SIGKILL)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.compile_body);
        std::filesystem::remove(out_ / "empty_capnp.rs");
        auto result = command(fake("exit 0", c.compile_body)).run();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), Error::failed("Error while trying to execute `capnp compile`: Failed: "
                                                "Non-success exit status: " + c.status + "."));
        EXPECT_EQ(read_file(out_ / "empty_capnp.rs"), header_only_module("empty.capnp", version()));
    }
}

TEST_F(CompilerCommandTest, GenerationErrorsAreWrapped) {
    struct Case {
        const char* name;
        std::string version_body;
        std::string compile_body;
        std::string wrapped;
    };
    const std::vector<Case> cases = {
        {"compiler gone after the probe", "rm \"$0\"", "", "Failed: No such file or directory"},
        {"no output at all", "exit 0", "exit 1", "Failed: no request on standard input (did the schema compiler fail?)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = command(fake(c.version_body, c.compile_body)).run();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, ErrorKind::Failed);
        EXPECT_TRUE(result.error().message.starts_with("Error while trying to execute `capnp compile`: " + c.wrapped))
            << result.error().message;
        EXPECT_TRUE(result.error().message.ends_with(".")) << result.error().message;
    }
}

TEST_F(CompilerCommandTest, CompilerDiagnosticsGoStraightToStderr) {
    auto compiler = fake("exit 0", "echo 'schema.capnp:1: warning from the compiler' >&2; cat \"$REQUEST\"");
    ::testing::internal::CaptureStderr();
    auto result = command(compiler).run();
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(err, "schema.capnp:1: warning from the compiler\n");
}

TEST_F(CompilerCommandTest, OptionsReachTheGenerationCommand) {
    auto raw = dir_ / "raw" / "request.bin";
    std::filesystem::create_directories(raw.parent_path());
    auto result = command(fake())
                      .raw_code_generator_request_path(raw)
                      .default_parent_module({"generated"})
                      .crates_provide_map({{0x1234, "other"}})
                      .run();
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(read_file(raw), empty_request());
    EXPECT_EQ(read_file(out_ / "empty_capnp.rs"), header_only_module("empty.capnp", version()));
}

TEST_F(CompilerCommandTest, NoDescriptorLeaksOnAnyPath) {
    write_file(dir_ / "hostile.bin", testing::hand_built_request({{0x1234, "ghost.capnp"}}, {0x1234}));
    struct Case {
        const char* name;
        std::string version_body;
        std::string compile_body;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"success", "exit 0", "cat \"$REQUEST\"", true},
        {"failure status", "exit 0", "cat \"$REQUEST\"; exit 2", false},
        {"broken request", "exit 0", "echo garbage", false},
        {"probe fails", "exit 1", "", false},
    };
    size_t before = testing::open_descriptor_count();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = command(fake(c.version_body, c.compile_body)).run();
        EXPECT_EQ(result.has_value(), c.ok);
        EXPECT_EQ(testing::open_descriptor_count(), before);
    }
    {
        SCOPED_TRACE("inconsistent request: the panic passes through run");
        auto compiler = fake("exit 0", "cat \"$DIR/hostile.bin\"");
        EXPECT_THROW((void)command(compiler).run(), Panic);
        EXPECT_EQ(testing::open_descriptor_count(), before);
    }
}

TEST(CompilerCommand, NewCommandForCompilerNamesTheProgramOnly) {
    ChildCommand plain = CompilerCommand().new_command_for_compiler();
    EXPECT_EQ(plain.program, "capnp");
    EXPECT_TRUE(plain.args.empty());
    EXPECT_TRUE(plain.removed_env.empty());

    CompilerCommand configured;
    configured.executable_path("/opt/capnp/bin/capnp").src_prefix("x").file("y");
    ChildCommand chosen = configured.new_command_for_compiler();
    EXPECT_EQ(chosen.program, "/opt/capnp/bin/capnp");
    EXPECT_TRUE(chosen.args.empty());
}

TEST(CompilerCommand, RealCompilerFromThePathGeneratesTheModule) {
    auto dir = temp_dir("real-compiler");
    auto schemas = dir / "schemas";
    std::filesystem::create_directories(schemas);
    write_file(schemas / "only-imports.capnp",
               "@0xab6f59533639d9a1;\nusing Rust = import \"/rust.capnp\";\nusing import \"dep.capnp\".Thing;\n");
    write_file(schemas / "dep.capnp", "@0xb86d6bbd2347b767;\nstruct Thing { a @0 :Text; }\n");
    auto result = CompilerCommand()
                      .no_standard_import(true)
                      .import_path(testing::source_dir() / "schemas")
                      .src_prefix(schemas)
                      .file(schemas / "only-imports.capnp")
                      .output_path(dir / "out")
                      .run();
    ASSERT_TRUE(result) << result.error().display();
    std::string text = read_file(dir / "out" / "only_imports_capnp.rs");
    std::string version = text.substr(text.find("version: ") + 9);
    version = version.substr(0, version.find('\n'));
    EXPECT_EQ(text, header_only_module("only-imports.capnp", version));
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "dep_capnp.rs"));
}

TEST(ConvertIoErr, KindFollowsTheErrorCategory) {
    struct Case {
        std::errc code;
        ErrorKind kind;
    };
    const std::vector<Case> cases = {
        {std::errc::timed_out, ErrorKind::Overloaded},
        {std::errc::connection_refused, ErrorKind::Disconnected},
        {std::errc::connection_reset, ErrorKind::Disconnected},
        {std::errc::connection_aborted, ErrorKind::Disconnected},
        {std::errc::not_connected, ErrorKind::Disconnected},
        {std::errc::broken_pipe, ErrorKind::Disconnected},
        {std::errc::permission_denied, ErrorKind::Failed},
        {std::errc::no_such_file_or_directory, ErrorKind::Failed},
        {std::errc::no_space_on_device, ErrorKind::Failed},
    };
    for (const auto& c : cases) {
        auto code = std::make_error_code(c.code);
        SCOPED_TRACE(code.message());
        EXPECT_EQ(convert_io_err(code), (Error{c.kind, code.message()}));
    }
}

// The build step of vesk-package, run as Cargo runs it: in the package
// directory, with OUT_DIR set.
class BuildStepEntry : public ::testing::Test {
  protected:
    testing::ProcessResult run_entry(const std::string& environment) {
        return testing::run_shell("cd " + testing::shell_quote((testing::source_dir() / "crates/vesk-package").native()) +
                                  " && /usr/bin/env " + environment + " " + testing::shell_quote(TOLVANE_BUILD_STEP_PATH));
    }
    std::string out_dir_setting() const { return "OUT_DIR=" + testing::shell_quote(out_.native()); }

    const std::string directives_ =
        "cargo:rerun-if-changed=../../schemas/application.capnp\n"
        "cargo:rerun-if-changed=../../schemas/profile.capnp\n";
    std::filesystem::path dir_ = temp_dir("entry");
    std::filesystem::path out_ = dir_ / "out";
};

TEST_F(BuildStepEntry, PrintsTheDirectivesAndWritesBothModules) {
    std::filesystem::create_directories(out_);
    auto run = run_entry(out_dir_setting());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // The two schemas first, then the schemas the compile read besides: the
    // one they import beside them, and the system schemas the compiler
    // loads from its standard include folder.
    EXPECT_EQ(run.out, directives_ +
                           "cargo:rerun-if-changed=../../schemas/rust.capnp\n"
                           "cargo:rerun-if-changed=/usr/include/capnp/c++.capnp\n"
                           "cargo:rerun-if-changed=/usr/include/capnp/stream.capnp\n");
    EXPECT_EQ(run.err, "");
    for (const char* name : {"application", "profile"}) {
        std::string text = read_file(out_ / (std::string(name) + "_capnp.rs"));
        EXPECT_TRUE(text.starts_with("// @generated by the tolvane-rust plugin to the Cap'n Proto schema compiler.\n"
                                     "// DO NOT EDIT.\n// source: " + std::string(name) + ".capnp\n"))
            << name;
    }
}

TEST_F(BuildStepEntry, AbortsWithTheErrorAfterTheDirectives) {
    struct Case {
        const char* name;
        std::string environment;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"no OUT_DIR", "-u OUT_DIR",
         "compile application.capnp: Failed: Could not access `OUT_DIR` environment variable: environment variable "
         "not found. You might need to set it up or instead create your own output structure using "
         "`CompilerCommand::output_path`\n"},
        {"empty OUT_DIR counts as unset (not the package directory)", "OUT_DIR=",
         "compile application.capnp: Failed: Could not access `OUT_DIR` environment variable: environment variable "
         "not found. You might need to set it up or instead create your own output structure using "
         "`CompilerCommand::output_path`\n"},
        {"no compiler on the path", "PATH=" + testing::shell_quote((dir_ / "empty").native()) + " " + out_dir_setting(),
         "compile application.capnp: Failed: Failed to execute `capnp --version`: No such file or directory. " +
             INSTALL_ADVICE + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = run_entry(c.environment);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.out, directives_);
        EXPECT_EQ(run.err, c.err);
    }
}

TEST_F(BuildStepEntry, InconsistentRequestEndsWithAMessageNotACrash) {
    auto bin = dir_ / "bin";
    std::filesystem::create_directories(bin);
    write_file(dir_ / "hostile.bin", testing::hand_built_request({{0x1234, "ghost.capnp"}}, {0x1234}));
    write_script(bin / "capnp", "[ \"$1\" = --version ] && exit 0\ncat " + testing::shell_quote((dir_ / "hostile.bin").native()));
    auto run = run_entry("PATH=" + testing::shell_quote(bin.native()) + ":\"$PATH\" " + out_dir_setting());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, directives_);
    EXPECT_TRUE(run.err.starts_with("compile application.capnp: ")) << run.err;
    EXPECT_NE(run.err.find("4660"), std::string::npos) << "names the missing node: " << run.err;
}

}  // namespace
}  // namespace tolvane::compiler_command_test
