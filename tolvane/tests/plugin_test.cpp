// The generator as a schema-compiler plugin (tools/plugin.cpp), run as a
// program: as `capnp compile -o PLUGIN:DIR` runs it, and as a filter.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/programs.h"

// The environment that is handed to posix_spawn, so the spawned plugin runs with the test's own
// environment.
extern char** environ;

namespace tolvane::plugin_test {
namespace {

using testing::header_only_module;
using testing::read_file;
using testing::shell_quote;
using testing::temp_dir;
using testing::write_file;

// The path is quoted once here, so every shell command below can splice it in even if it holds
// spaces or shell characters.
const std::string PLUGIN = shell_quote(TOLVANE_PLUGIN_PATH);

// Each test gets a fresh temporary directory that holds a schema with only a file id and an
// absolute import of rust.capnp. That import is resolved through the -I of the source's schemas
// directory.
class PluginTest : public ::testing::Test {
  protected:
    void SetUp() override {
        write_file(dir_ / "empty-file.capnp", "@0xe1d4c2b6a8f30a11;\nusing Rust = import \"/rust.capnp\";\n");
    }

    // capnp compile of the empty schema, run in the test directory.
    std::string compile_command(const std::string& output) const {
        // The `cd` makes the relative name `empty-file.capnp` the requested file's name, which the
        // expected header is built from. `--no-standard-import` limits the search to the single -I
        // given.
        return "cd " + shell_quote(dir_.native()) + " && capnp compile --no-standard-import -I " +
               shell_quote((testing::source_dir() / "schemas").native()) + " -o " + output + " empty-file.capnp";
    }
    // Takes the compiler version from a request compiled by the helper, so the expected header
    // carries whatever version the installed capnp reports.
    std::string version() const {
        return testing::compiler_version_of(testing::compile_request(
            {{"empty-file.capnp", read_file(dir_ / "empty-file.capnp")}}, {"empty-file.capnp"}));
    }

    // `out_` is built from `dir_`, so `dir_` must stay declared first: members are initialised in
    // declaration order.
    std::filesystem::path dir_ = temp_dir("plugin");
    std::filesystem::path out_ = dir_ / "out";
};

TEST_F(PluginTest, RunsAsASchemaCompilerPlugin) {
    // The output directory is made before capnp hands the request to the plugin in the PLUGIN:DIR
    // form.
    std::filesystem::create_directories(out_);
    auto run = testing::run_shell(compile_command(PLUGIN + ":" + shell_quote(out_.native())));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(out_ / "empty_file_capnp.rs"), header_only_module("empty-file.capnp", version()));
}

TEST_F(PluginTest, RunsAsAFilter) {
    auto raw = dir_ / "raw.bin";
    // `-o -` makes capnp write the request to its standard output, and the plugin reads it from
    // standard input. `--raw-request` keeps a copy of the bytes as received.
    auto run = testing::run_shell(compile_command("-") + " | " + PLUGIN + " --output " + shell_quote(out_.native()) +
                                  " --raw-request=" + shell_quote(raw.native()));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // Nothing goes to standard output in filter mode, so the plugin can sit at the end of a
    // pipeline.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(out_ / "empty_file_capnp.rs"), header_only_module("empty-file.capnp", version()));
    // The saved copy parses back into a request that names the schema as its first requested file,
    // so the copy is the whole request.
    auto message = RequestMessage::from_bytes(read_file(raw));
    ASSERT_TRUE(message) << message.error().display();
    EXPECT_STREQ((*message)->root().getRequestedFiles()[0].getFilename().cStr(), "empty-file.capnp");
}

TEST_F(PluginTest, OutputDefaultsToTheWorkingDirectory) {
    // The `cd` in the command applies to the whole `&&` chain, so request.bin and the default
    // output both land in the test directory.
    auto run = testing::run_shell(compile_command("-") + " > request.bin && " + PLUGIN + " < request.bin");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(read_file(dir_ / "empty_file_capnp.rs"), header_only_module("empty-file.capnp", version()));
}

TEST_F(PluginTest, ParentModuleAndCrateOptionsReachTheGenerator) {
    // Only main.capnp is requested. Holder refers both to a struct of dep.capnp and to Local in
    // its own file.
    std::string request = testing::compile_request(
        {{"dep.capnp", "@0xe1d4c2b6a8f30a12;\nstruct Thing { a @0 :Text; }\n"},
         {"main.capnp",
          "@0xe1d4c2b6a8f30a13;\nusing Dep = import \"dep.capnp\";\n"
          "struct Holder { thing @0 :Dep.Thing; local @1 :Local; }\nstruct Local { b @0 :Text; }\n"}},
        {"main.capnp"});
    write_file(dir_ / "request.bin", request);
    // --crate-provides maps dep.capnp's file id to other_crate, so references into it go through
    // `::other_crate`. --parent-module places main's own modules under `crate::gen::schemas`.
    auto run = testing::run_shell(PLUGIN + " --output " + shell_quote(out_.native()) +
                                  " --parent-module gen::schemas --crate-provides other_crate=0xe1d4c2b6a8f30a12 < " +
                                  shell_quote((dir_ / "request.bin").native()));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string text = read_file(out_ / "main_capnp.rs");
    EXPECT_NE(text.find("::other_crate::dep_capnp::thing::"), std::string::npos);
    EXPECT_NE(text.find("crate::gen::schemas::main_capnp::local::"), std::string::npos);
}

// The module list names each generated file's module as generated code names
// it: under the default parent module, or where the file's parentModule
// annotation puts it, with the name made an identifier; files in a folder
// keep their folder.
TEST_F(PluginTest, ModuleListNamesEachFilesModule) {
    // The four files cover a plain name, a file in a folder with a dash in its name, a file with a
    // parentModule annotation, and a name that starts with a digit.
    std::string request = testing::compile_request(
        {{"plain.capnp", "@0xe1d4c2b6a8f30a15;\n"},
         {"sub/my-file.capnp", "@0xe1d4c2b6a8f30a16;\n"},
         {"placed.capnp",
          "@0xe1d4c2b6a8f30a17;\nusing Rust = import \"/rust.capnp\";\n$Rust.parentModule(\"elsewhere::deep\");\n"},
         {"1x.capnp", "@0xe1d4c2b6a8f30a18;\n"}},
        {"plain.capnp", "sub/my-file.capnp", "placed.capnp", "1x.capnp"});
    write_file(dir_ / "request.bin", request);
    auto list = dir_ / "modules.txt";
    auto run = testing::run_shell(PLUGIN + " --output " + shell_quote(out_.native()) +
                                  " --parent-module gen::schemas --module-list " + shell_quote(list.native()) + " < " +
                                  shell_quote((dir_ / "request.bin").native()));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Each line is the module path, a tab, then the file path below the output directory, in the
    // requested order. `my-file` becomes `my_file`. `1x` gets a leading underscore only in the
    // module name. The folder stays only in the file path. The annotation replaces the default
    // parent.
    EXPECT_EQ(read_file(list),
              "crate::gen::schemas::plain_capnp\tplain_capnp.rs\n"
              "crate::gen::schemas::my_file_capnp\tsub/my_file_capnp.rs\n"
              "crate::elsewhere::deep::placed_capnp\tplaced_capnp.rs\n"
              "crate::gen::schemas::_1x_capnp\t1x_capnp.rs\n");
}

// Help goes to standard output with exit code 0, and every option must appear somewhere in it.
TEST(Plugin, HelpPrintsUsage) {
    auto run = testing::run_shell(PLUGIN + " --help");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.out.starts_with("Usage: tolvane-plugin")) << run.out;
    for (const char* option : {"--output", "--parent-module", "--crate-provides", "--raw-request", "--module-list",
                               "--depfile", "--src-prefix", "--import-path", "--no-standard-import", "--doc-comments",
                               "--version", "--help"}) {
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(run.err, "");
}

// TOLVANE_VERSION is spliced in by string-literal concatenation, so it has to be defined as a
// string literal.
TEST(Plugin, VersionPrintsTheProjectVersion) {
    auto run = testing::run_shell(PLUGIN + " --version");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "tolvane-plugin version " TOLVANE_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

// Installed as capnpc-tolvane (a link), the program calls itself so in its
// help, its version and its errors.
TEST(Plugin, NamesItselfAsItWasInvoked) {
    // The program reads its name from argv[0], so running it through a link named capnpc-tolvane
    // is enough to rename it.
    auto dir = temp_dir("plugin-name");
    std::filesystem::create_symlink(TOLVANE_PLUGIN_PATH, dir / "capnpc-tolvane");
    const std::string linked = shell_quote((dir / "capnpc-tolvane").native());
    auto help = testing::run_shell(linked + " --help");
    EXPECT_TRUE(help.out.starts_with("Usage: capnpc-tolvane [OPTIONS] < REQUEST\n")) << help.out;
    EXPECT_NE(help.out.find("\n    capnpc-tolvane --output out"), std::string::npos) << help.out;
    // The built name must not appear anywhere in the help once the program runs under the link's
    // name.
    EXPECT_EQ(help.out.find("tolvane-plugin"), std::string::npos) << help.out;
    EXPECT_EQ(testing::run_shell(linked + " --version").out, "capnpc-tolvane version " TOLVANE_VERSION "\n");
    EXPECT_EQ(testing::run_shell(linked + " --bogus").err, "Failed: unknown argument `--bogus` (see capnpc-tolvane --help)\n");
    // This request is one the plugin rejects as inconsistent, and the prefix of that error line
    // must use the link's name too.
    write_file(dir / "hostile.bin", testing::hand_built_request({{0x1234, "ghost.capnp"}}, {0x1234}));
    EXPECT_TRUE(testing::run_shell(linked + " --output " + shell_quote(dir.native()) + " < " +
                                   shell_quote((dir / "hostile.bin").native()))
                    .err.starts_with("capnpc-tolvane: inconsistent request: "));
}

// A generated module that names the module of an imported file that the run
// neither generates nor has from a crate does not compile: a warning says
// which and how to fix it, once per file and import. Nothing is printed
// when the import is generated too, provided by a crate, or not referred to.
TEST_F(PluginTest, WarnsOfModulesNeitherGeneratedNorProvided) {
    // dep.capnp is imported by two files. unused.capnp is imported but never referred to.
    // main.capnp refers to dep three times: two structs and a list.
    std::map<std::string, std::string> files = {
        {"dep.capnp", "@0xe1d4c2b6a8f30a12;\nstruct Thing { a @0 :Text; }\nstruct Other {}\n"},
        {"unused.capnp", "@0xe1d4c2b6a8f30a16;\nstruct Unused {}\n"},
        {"main.capnp",
         "@0xe1d4c2b6a8f30a13;\nusing Dep = import \"dep.capnp\";\nusing Unused = import \"unused.capnp\";\n"
         "struct Holder { thing @0 :Dep.Thing; other @1 :Dep.Other; list @2 :List(Dep.Thing); }\n"},
        {"second.capnp", "@0xe1d4c2b6a8f30a17;\nusing D = import \"dep.capnp\";\nstruct S { t @0 :D.Thing; }\n"},
    };
    struct Case {
        const char* name;
        std::vector<std::string> requested;
        std::string options;
        // One entry per importing file, although main.capnp refers to dep.capnp three times.
        std::vector<std::string> warned;  // the importing files, in order
    };
    const std::vector<Case> cases = {
        {"the import not generated", {"main.capnp"}, "", {"main.capnp"}},
        {"two files importing it, each warned once", {"main.capnp", "second.capnp"}, "", {"main.capnp", "second.capnp"}},
        {"the import generated too", {"main.capnp", "dep.capnp"}, "", {}},
        {"the import provided by a crate", {"main.capnp"}, "--crate-provides base=0xe1d4c2b6a8f30a12", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The request is built again for each case from the same files, with only the requested
        // list changing.
        write_file(dir_ / "request.bin", testing::compile_request(files, c.requested));
        // Outputs from the previous case are removed, so each case starts with an empty output
        // directory.
        std::filesystem::remove_all(out_);
        auto run = testing::run_shell(PLUGIN + " --output " + shell_quote(out_.native()) + " " + c.options + " < " +
                                      shell_quote((dir_ / "request.bin").native()));
        ASSERT_EQ(run.exit_code, 0) << run.err;
        std::string expected;
        for (const auto& file : c.warned) {
            // The warning quotes dep.capnp's file id in the suggested --crate-provides option, so
            // the user can copy it as it stands.
            expected += "warning: `" + file +
                        "` refers to crate::dep_capnp, the module of `dep.capnp`, which this run does not generate "
                        "and no crate provides: generate `dep.capnp` in the same run, or name the crate that "
                        "provides it with --crate-provides CRATE=0xe1d4c2b6a8f30a12\n";
        }
        // Warnings come in requested order, and standard error holds nothing else.
        EXPECT_EQ(run.err, expected);
    }
}

// The dependency file of the filter mode names every generated file and
// every schema file the request was made from, found through the same
// source prefixes and import directories as the compiler's.
TEST_F(PluginTest, DepfileNamesOutputsAndEverySchemaRead) {
    // The import "sub/dep.capnp" resolves relative to the importing file in src.
    std::filesystem::create_directories(dir_ / "src/sub");
    write_file(dir_ / "src/app-main.capnp",
               "@0xe1d4c2b6a8f30a14;\nusing Rust = import \"/rust.capnp\";\nusing import \"sub/dep.capnp\".Dep;\n"
               "struct Main $Rust.name(\"Top\") { d @0 :Dep; }\n");
    write_file(dir_ / "src/sub/dep.capnp", "@0xe1d4c2b6a8f30a15;\nstruct Dep {}\n");
    auto schemas = testing::source_dir() / "schemas";
    // With `--src-prefix=src`, capnp drops `src/` from the requested name, which gives the output
    // name app_main_capnp.rs.
    std::string capnp = "cd " + shell_quote(dir_.native()) + " && capnp compile -o - --no-standard-import -I " +
                        shell_quote(schemas.native()) + " --src-prefix=src src/app-main.capnp";
    auto depfile = dir_ / "deps" / "main.d";
    std::filesystem::create_directories(depfile.parent_path());
    // The `cd` covers the whole pipeline, so the relative `--output out` is `out_`. The plugin
    // gets the same --src-prefix and import options as capnp so it can find every schema file on
    // disk.
    auto run = testing::run_shell(capnp + " | " + PLUGIN + " --output out --depfile " + shell_quote(depfile.native()) +
                                  " --src-prefix src --import-path " + shell_quote(schemas.native()) +
                                  " --no-standard-import");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // Make-style rule: the output path, a colon, then absolute prerequisites. The requested schema
    // comes first, then rust.capnp, then sub/dep.capnp.
    EXPECT_EQ(read_file(depfile), out_.native() + "/app_main_capnp.rs: " + dir_.native() + "/src/app-main.capnp " +
                                      schemas.native() + "/rust.capnp " + dir_.native() + "/src/sub/dep.capnp\n");

    // The depfile's directory does not exist, so the run fails with exit 1. The system's reason
    // closes standard error.
    auto unwritable = testing::run_shell(capnp + " | " + PLUGIN + " --output out --depfile " +
                                         shell_quote((dir_ / "none" / "x.d").native()));
    EXPECT_EQ(unwritable.exit_code, 1);
    EXPECT_TRUE(unwritable.err.ends_with("\nFailed: cannot write the dependency file `" +
                                         (dir_ / "none" / "x.d").native() + "`: No such file or directory\n"))
        << unwritable.err;
}

// A requested schema's embedded files are prerequisites too; a schema file
// the plugin cannot find without an option is a warning, and the rule is
// written without it.
TEST_F(PluginTest, DepfileListsEmbedsAndWarnsOfFilesNotFound) {
    // The schema embeds page.html, which sits beside it in src.
    std::filesystem::create_directories(dir_ / "src");
    write_file(dir_ / "src/page.capnp",
               "@0xe1d4c2b6a8f30a18;\nusing Rust = import \"/rust.capnp\";\nconst page :Text = embed \"page.html\";\n");
    write_file(dir_ / "src/page.html", "<p>page</p>");
    auto schemas = testing::source_dir() / "schemas";
    std::string capnp = "cd " + shell_quote(dir_.native()) + " && capnp compile -o - --no-standard-import -I " +
                        shell_quote(schemas.native()) + " --src-prefix=src src/page.capnp";
    auto depfile = dir_ / "page.d";
    std::string plugin = PLUGIN + " --output out --depfile " + shell_quote(depfile.native()) + " --src-prefix src";
    auto run = testing::run_shell(capnp + " | " + plugin + " --import-path " + shell_quote(schemas.native()));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The embedded file is listed after the imported rust.capnp.
    EXPECT_EQ(read_file(depfile), out_.native() + "/page_capnp.rs: " + dir_.native() + "/src/page.capnp " +
                                      schemas.native() + "/rust.capnp " + dir_.native() + "/src/page.html\n");

    // Without --import-path, /rust.capnp cannot be found. The run still succeeds with one warning,
    // and the rule lists only the files that were found.
    auto without = testing::run_shell(capnp + " | " + plugin + " --no-standard-import");
    ASSERT_EQ(without.exit_code, 0) << without.err;
    EXPECT_EQ(without.err, "warning: `/rust.capnp`, imported by `src/page.capnp`, not found below an --import-path, "
                           "so the dependency file leaves it out: give the --import-path options given to capnp\n");
    EXPECT_EQ(read_file(depfile), out_.native() + "/page_capnp.rs: " + dir_.native() + "/src/page.capnp " +
                                      dir_.native() + "/src/page.html\n");
}

// The dependency file is written after the modules, the way they are: a
// FIFO there is refused instead of blocking the build for ever, a module's
// path is refused instead of overwritten, and a write that fails (a full
// disk, here a file-size limit of nothing) leaves the old rule whole.
TEST_F(PluginTest, DepfileIsWrittenLikeTheModules) {
    // capnp writes the request to standard output, and each run below pipes it into the plugin.
    std::string capnp = compile_command("-");
    // The compiler's search options, so that every schema is found.
    const std::string search =
        " --no-standard-import --import-path " + shell_quote((testing::source_dir() / "schemas").native());
    // `timeout 20` bounds each run, so a plugin that blocks opening the FIFO fails the test
    // instead of hanging it.
    auto plugin = [&](const std::string& depfile) {
        return testing::run_shell(capnp + " | timeout 20 " + PLUGIN + " --output " + shell_quote(out_.native()) +
                                  search + " --depfile " + shell_quote(depfile));
    };
    auto module = out_ / "empty_file_capnp.rs";
    auto depfile = dir_ / "x.d";
    // A FIFO sits at the depfile path. Opening it for writing would wait for a reader that never
    // comes.
    ASSERT_EQ(::mkfifo(depfile.c_str(), 0644), 0);
    auto fifo = plugin(depfile.native());
    EXPECT_EQ(fifo.exit_code, 1);
    EXPECT_EQ(fifo.err, "Failed: cannot write the dependency file `" + depfile.native() + "`: it is not a regular file\n");
    // The FIFO is removed so the same path can later hold a regular file with an old rule.
    std::filesystem::remove(depfile);

    // The depfile path is the module's own output path.
    auto onto_module = plugin(module.native());
    EXPECT_EQ(onto_module.exit_code, 1);
    EXPECT_EQ(onto_module.err, "Failed: cannot write the dependency file `" + module.native() +
                                   "`: it is the output file `" + module.native() + "`\n");
    // The module still holds the generated text, so the depfile was not written over it.
    EXPECT_EQ(read_file(module), header_only_module("empty-file.capnp", version()));
    auto list = dir_ / "modules.txt";
    // --module-list and --depfile name the same file, which is also refused.
    auto onto_list = testing::run_shell(capnp + " | " + PLUGIN + " --output " + shell_quote(out_.native()) + search +
                                        " --module-list " + shell_quote(list.native()) + " --depfile " +
                                        shell_quote(list.native()));
    EXPECT_EQ(onto_list.exit_code, 1);
    EXPECT_EQ(onto_list.err, "Failed: cannot write the dependency file `" + list.native() +
                                 "`: it is the output file `" + list.native() + "`\n");
    // Removed so the final count of entries in the test directory stays at three.
    std::filesystem::remove(list);

    // The limit holds for the test's own capture of standard error too: the
    // messages go through a pipe instead.
    write_file(depfile, "the old rule\n");
    // `ulimit -f 0` applies only inside the subshell. The module already holds the same text from
    // the earlier runs, so only the depfile needs writing. `$?` after the pipeline is the plugin's
    // exit status.
    auto full = testing::run_shell("(ulimit -f 0; " + capnp + " | " + PLUGIN + " --output " + shell_quote(out_.native()) +
                                   search + " --depfile " + shell_quote(depfile.native()) + " 2>&1; echo \"exit $?\") | cat");
    // Exactly one failure line and exit status 1: the write fails on the file-size limit.
    EXPECT_EQ(full.out, "Failed: cannot write the dependency file `" + depfile.native() + "`: File too large\nexit 1\n");
    EXPECT_EQ(read_file(depfile), "the old rule\n");
    // Counts every entry in the test directory to show that the failed write removed its temporary
    // file.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) ++files;
    EXPECT_EQ(files, 3u) << "empty-file.capnp, out and x.d: no temporary file is left";
}

// Every signal whose default action ends the program, during a write,
// removes the write's temporary file before the signal ends the program as
// it would have; the old module stays whole.
TEST(Plugin, SignalsDuringAWriteLeaveNoTemporaryFile) {
    // 4000 structs make generation take long enough to catch the module's temporary file while it
    // is still there.
    auto dir = temp_dir("plugin-signals");
    std::string schema = "@0xe1d4c2b6a8f30a16;\n";
    for (int i = 0; i < 4000; ++i) {
        schema += "struct S" + std::to_string(i) + " { a @0 :UInt32; b @1 :Text; c @2 :List(Float64); }\n";
    }
    write_file(dir / "big.bin", testing::compile_request({{"big.capnp", schema}}, {"big.capnp"}));
    auto out = dir / "out";
    std::filesystem::create_directories(out);
    write_file(out / "big_capnp.rs", "// the old module\n");
    // Temporary files are recognised by their `.tmp` extension in the output directory.
    auto temporaries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename());
        }
        return names;
    };
    // SIGQUIT would dump a core as well: none is wanted from these runs.
    struct rlimit core_limit {};
    // The current core limit is saved and restored after the loop, so later tests in this process
    // see it unchanged.
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core_limit), 0);
    struct rlimit no_core = core_limit;
    no_core.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &no_core), 0);
    // SIGRTMIN is in the list because its default action also ends the program.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE, SIGRTMIN}) {
        SCOPED_TRACE(strsignal(signal));
        // O_CLOEXEC keeps this descriptor out of the child. The dup2 in the file actions gives the
        // child a copy on standard input without that flag.
        int input = ::open((dir / "big.bin").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(input, 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
        std::string program = TOLVANE_PLUGIN_PATH, output = "--output=" + out.native();
        // posix_spawn takes non-const `char*` arguments, so the strings' own buffers are passed,
        // ending with a null pointer.
        char* argv[] = {program.data(), output.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input);
        // Until the temporary file of the module is there (or the run is over).
        bool seen = false;
        // Polls up to 60000 times, 500 microseconds apart, for about 30 seconds. A child that has
        // already exited fails at once, since the signal would come too late.
        for (int wait = 0; wait < 60000 && !seen; ++wait) {
            seen = !temporaries().empty();
            if (!seen) ::usleep(500);
            if (::waitpid(pid, nullptr, WNOHANG) == pid) FAIL() << "the run ended before it was signalled";
        }
        ASSERT_TRUE(seen);
        ::kill(pid, signal);
        int status = 0;
        // The child is reaped, and its status tells how it ended.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The child must end by the same signal, not by an exit code, as it would without
        // handling.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
        // The interrupted write must leave the old module unchanged.
        EXPECT_EQ(read_file(out / "big_capnp.rs"), "// the old module\n");
    }
    ::setrlimit(RLIMIT_CORE, &core_limit);
    // Removes the whole temporary tree, including the output directory.
    std::filesystem::remove_all(dir);
}

TEST(Plugin, BadOptionsFailWithAnErrorRecord) {
    struct Case {
        std::string args;
        std::string err;
    };
    // Both the missing-value cases and the malformed --crate-provides cases fail before any
    // request is read.
    const std::vector<Case> cases = {
        {"--bogus", "Failed: unknown argument `--bogus` (see tolvane-plugin --help)\n"},
        {"extra", "Failed: unknown argument `extra` (see tolvane-plugin --help)\n"},
        {"--output", "Failed: option --output needs a value\n"},
        {"--depfile", "Failed: option --depfile needs a value\n"},
        {"--import-path", "Failed: option --import-path needs a value\n"},
        {"--crate-provides nocrate", "Failed: --crate-provides expects CRATE=0xID, got `nocrate`\n"},
        {"--crate-provides x=1234", "Failed: --crate-provides expects CRATE=0xID, got `x=1234`\n"},
        {"--crate-provides x=0xZZ", "Failed: --crate-provides expects CRATE=0xID, got `x=0xZZ`\n"},
        {"--crate-provides =0x12", "Failed: --crate-provides expects CRATE=0xID, got `=0x12`\n"},
        {"--crate-provides x=0x1ffffffffffffffff", "Failed: --crate-provides expects CRATE=0xID, got `x=0x1ffffffffffffffff`\n"},
        {"--parent-module a::::b", "Failed: empty segment in module path `a::::b`\n"},
        {"--parent-module 'a {} pub fn evil() {} pub mod b'",
         "Failed: module path \"a {} pub fn evil() {} pub mod b\" has the segment \"a {} pub fn evil() {} pub mod "
         "b\", which is not an identifier\n"},
        {"--parent-module=g::x-y", "Failed: module path \"g::x-y\" has the segment \"x-y\", which is not an "
                                   "identifier\n"},
        {"--parent-module=crate::x", "Failed: module path \"crate::x\" has the segment \"crate\", which cannot be a "
                                     "module's name (a path starts at the crate root already, and crate cannot be a "
                                     "raw identifier either)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // Standard input is /dev/null, so a run that wrongly got past option parsing gets no
        // request instead of waiting on a terminal.
        auto run = testing::run_shell(PLUGIN + " " + c.args + " < /dev/null");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}

// A schema compiler that fails writes nothing, or stops part way: the
// generator then says so, in words a build's user can act on.
TEST(Plugin, AnEmptyOrCutRequestSaysTheSchemaCompilerMayHaveFailed) {
    // Each input falls short of a whole request: nothing, half of a good one, its first eight
    // bytes, or eight bytes alone.
    auto dir = temp_dir("plugin-no-request");
    std::string good = testing::hand_built_request({{0x1236, "good.capnp"}});
    write_file(dir / "cut.bin", good.substr(0, good.size() / 2));
    write_file(dir / "table-only.bin", good.substr(0, 8));
    write_file(dir / "claims-64-mib.bin", std::string("\x00\x00\x00\x00\x00\x00\x80\x00", 8));
    for (const char* input : {"/dev/null", "cut.bin", "table-only.bin", "claims-64-mib.bin"}) {
        SCOPED_TRACE(input);
        auto run = testing::run_shell("cd " + shell_quote(dir.native()) + " && " + PLUGIN + " --output out < " + input);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, "Failed: no request on standard input (did the schema compiler fail?)\n");
        // A run with no request does not create the output directory.
        EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    }
    // A failing command that writes nothing into the pipe stands in for a failed capnp before the
    // plugin.
    auto piped = testing::run_shell("(exit 1) | " + PLUGIN + " --output " + shell_quote((dir / "out").native()));
    EXPECT_EQ(piped.exit_code, 1);
    EXPECT_EQ(piped.err, "Failed: no request on standard input (did the schema compiler fail?)\n");
}

// Each failure must exit with 1 and end with a newline, so a build shows it as one complete line.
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
