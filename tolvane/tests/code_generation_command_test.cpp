/*
 * Runs CodeGenerationCommand end to end on serialized generator requests and checks what it leaves
 * in a temporary directory. Requests come from compiling schema text or are built by hand; run_on
 * feeds them through an in-memory stream, and one test reads from a file descriptor instead. Each
 * test then inspects the written modules, the optional raw request and module list files, and the
 * exact Error returned. The cases cover output file naming, unchanged files left alone, refusals
 * made before anything is written, replacement through temporary files, and removal of stale
 * temporaries.
 */
#include "tolvane/code_generation_command.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <kj/io.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/naming.h"
#include "support/edit_request.h"
#include "support/fixture.h"
#include "support/programs.h"

namespace tolvane::code_generation_command_test {
namespace {

using testing::header_only_module;
using testing::read_file;
using testing::temp_dir;
using testing::write_file;

// The stream reads the caller's bytes in place, so `bytes` must outlive the run.
Result<> run_on(const CodeGenerationCommand& command, std::string_view bytes) {
    kj::ArrayInputStream input(kj::arrayPtr(reinterpret_cast<const kj::byte*>(bytes.data()), bytes.size()));
    return command.run(input);
}

// Only a comment: a file made of its id and this declares nothing, so its module is the header
// alone.
const std::string EMPTY_SCHEMA = "# Nothing is declared here.\n";

// Schema files without declarations under names that exercise the output
// path rules, all requested together.
const std::string& several_files_request() {
    // Compiled once and kept as a function-local static, shared by every test that uses it.
    // dep.capnp is present only as the import of imports-only.capnp and is not among the five
    // requested files.
    static const std::string bytes = testing::compile_request(
        {
            {"plain.capnp", "@0xc4bb0a8a3f1e9d01;\n" + EMPTY_SCHEMA},
            {"my-file.capnp", "@0xc4bb0a8a3f1e9d02;\n" + EMPTY_SCHEMA},
            {"sub/dir/x.capnp", "@0xc4bb0a8a3f1e9d03;\n" + EMPTY_SCHEMA},
            {"a.b.capnp", "@0xc4bb0a8a3f1e9d04;\n" + EMPTY_SCHEMA},
            {"imports-only.capnp", "@0xc4bb0a8a3f1e9d05;\nusing Dep = import \"dep.capnp\";\n"},
            {"dep.capnp", "@0xc4bb0a8a3f1e9d06;\nstruct Thing { a @0 :Text; }\nenum Kind { one @0; }\n"},
        },
        {"plain.capnp", "my-file.capnp", "sub/dir/x.capnp", "a.b.capnp", "imports-only.capnp"});
    return bytes;
}

// Each test gets a fresh temporary dir_; out_ inside it is not created here, so the command must
// create it, and tests that need it up front create it themselves.
class CodeGenerationCommandTest : public ::testing::Test {
  protected:
    // A command writing to out_ with every other setting at its default; the setters return the
    // command, so tests chain further settings onto this value.
    CodeGenerationCommand command() const {
        CodeGenerationCommand command;
        command.output_directory(out_);
        return command;
    }
    // The compiler version carried by the shared request, which the module headers of its files
    // include.
    std::string version() const { return testing::compiler_version_of(several_files_request()); }

    std::filesystem::path dir_ = temp_dir("generation");
    std::filesystem::path out_ = dir_ / "out";
};

// Output names: the stem's dash becomes an underscore, a dot inside the stem stays, folders are
// kept, and _capnp.rs is appended; my-file.capnp gives my_file_capnp.rs.
TEST_F(CodeGenerationCommandTest, OneModulePerRequestedFileNamedAfterItsStem) {
    auto result = run_on(command(), several_files_request());
    ASSERT_TRUE(result) << result.error().display();
    struct Case {
        std::string filename;
        std::string output;
    };
    const std::vector<Case> cases = {
        {"plain.capnp", "plain_capnp.rs"},
        {"my-file.capnp", "my_file_capnp.rs"},
        {"sub/dir/x.capnp", "sub/dir/x_capnp.rs"},
        {"a.b.capnp", "a.b_capnp.rs"},
        {"imports-only.capnp", "imports_only_capnp.rs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filename);
        // None of these files declares anything, so each expected module is the header alone.
        EXPECT_EQ(read_file(out_ / c.output), header_only_module(c.filename, version()));
    }
    EXPECT_FALSE(std::filesystem::exists(out_ / "dep_capnp.rs")) << "imports are not generated";
    size_t written = 0;
    // Only regular files are counted, so the created sub/dir folders do not count: five requested
    // files give five modules, and nothing is written for the import.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out_)) written += entry.is_regular_file();
    EXPECT_EQ(written, cases.size());
}

// Backdating both files by a year lets the second run show which one it rewrote.
TEST_F(CodeGenerationCommandTest, UnchangedOutputIsLeftUntouched) {
    ASSERT_TRUE(run_on(command(), several_files_request()));
    auto same = out_ / "plain_capnp.rs";
    auto edited = out_ / "my_file_capnp.rs";
    const auto long_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    std::filesystem::last_write_time(same, long_ago);
    write_file(edited, "// edited by hand\n");
    std::filesystem::last_write_time(edited, long_ago);

    // The unchanged module keeps its old time and text, so it was not written again.
    ASSERT_TRUE(run_on(command(), several_files_request()));
    EXPECT_EQ(std::filesystem::last_write_time(same), long_ago);
    EXPECT_EQ(read_file(same), header_only_module("plain.capnp", version()));
    // The hand-edited file no longer matches the generated text, so it is rewritten: its time
    // moves and its text is the module again.
    EXPECT_NE(std::filesystem::last_write_time(edited), long_ago);
    EXPECT_EQ(read_file(edited), header_only_module("my-file.capnp", version()));
}

// The raw request is written byte for byte and still parses as a request with its five requested
// files.
TEST_F(CodeGenerationCommandTest, RawRequestIsStoredAsReceived) {
    auto raw = dir_ / "raw.bin";
    auto result = run_on(command().raw_code_generator_request_path(raw), several_files_request());
    ASSERT_TRUE(result) << result.error().display();
    std::string stored = read_file(raw);
    EXPECT_EQ(stored, several_files_request());
    // Parsing the stored bytes back confirms they are a whole message, not a prefix.
    auto again = RequestMessage::from_bytes(stored);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)->root().getRequestedFiles().size(), 5u);
}

// The module list and the raw request are files of their own: one that
// names a module of the run (as given, through a link, or each other) is
// refused before anything is written, and the module stays as it was.
TEST_F(CodeGenerationCommandTest, ModuleListOrRawRequestNamingAModuleIsRefusedBeforeAnythingIsWritten) {
    // Two links that reach modules indirectly: links/raw.bin points at a module file and links/sub
    // at the module folder sub.
    std::filesystem::create_directories(dir_ / "links");
    std::filesystem::create_symlink(out_ / "plain_capnp.rs", dir_ / "links" / "raw.bin");
    std::filesystem::create_symlink(out_ / "sub", dir_ / "links" / "sub");
    struct Case {
        const char* name;
        std::optional<std::filesystem::path> raw, list;
        std::string refused;  // what the error names first, then the output file
        std::filesystem::path output;
    };
    // Each case gives the path the caller passes and the module it reaches: directly, through
    // "..", through a linked file or folder, or the raw request and module list sharing one path,
    // where the raw request is named and the shared path stands as the output file.
    const std::vector<Case> cases = {
        {"raw request", out_ / "plain_capnp.rs", std::nullopt, "the raw request", out_ / "plain_capnp.rs"},
        {"module list", std::nullopt, out_ / "sub" / "dir" / "x_capnp.rs", "the module list",
         out_ / "sub" / "dir" / "x_capnp.rs"},
        {"module list, spelled otherwise", std::nullopt, out_ / "sub" / ".." / "my_file_capnp.rs", "the module list",
         out_ / "my_file_capnp.rs"},
        {"raw request through a link to a module", dir_ / "links" / "raw.bin", std::nullopt, "the raw request",
         out_ / "plain_capnp.rs"},
        {"module list through a linked folder", std::nullopt, dir_ / "links" / "sub" / "dir" / "x_capnp.rs",
         "the module list", out_ / "sub" / "dir" / "x_capnp.rs"},
        {"each other", dir_ / "both", dir_ / "both", "the raw request", dir_ / "both"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // out_ is removed before each case so that its absence afterwards shows that nothing was
        // written.
        std::filesystem::remove_all(out_);
        auto run = command();
        if (c.raw) run.raw_code_generator_request_path(*c.raw);
        if (c.list) run.module_list_path(*c.list);
        auto result = run_on(run, several_files_request());
        ASSERT_FALSE(result);
        // The error quotes the path as the caller gave it, then the output file it resolves to.
        const auto& given = c.refused == "the raw request" ? *c.raw : *c.list;
        EXPECT_EQ(result.error(), Error::failed("cannot write " + c.refused + " `" + given.native() +
                                                "`: it is the output file `" + c.output.native() + "`"));
        // Neither the output directory nor the shared path of the last case may exist afterwards.
        EXPECT_FALSE(std::filesystem::exists(out_)) << "nothing is written";
        EXPECT_FALSE(std::filesystem::exists(dir_ / "both"));
    }
    // Beside the modules, in the output directory, both are written.
    auto result = run_on(command().raw_code_generator_request_path(out_ / "raw.bin").module_list_path(out_ / "list"),
                         several_files_request());
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(read_file(out_ / "raw.bin"), several_files_request());
    // The module list has one line per module: its Rust path, a tab, and its file relative to the
    // output directory.
    EXPECT_TRUE(read_file(out_ / "list").starts_with("crate::plain_capnp\tplain_capnp.rs\n"));
}

// The raw request is how a request that the generator refuses is reported:
// it is stored whatever follows.
TEST_F(CodeGenerationCommandTest, TheRawRequestIsStoredWhenTheRequestIsRefused) {
    // Three refusals of different kinds: two names writing one output file, a name that climbs out
    // of the output directory, and a rust.name that is not a valid name.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"two files of one output file", testing::hand_built_request({{0x51, "a-b.capnp"}, {0x52, "a_b.capnp"}})},
        {"a file name outside the output directory", testing::hand_built_request({{0x51, "../up.capnp"}})},
        {"a rust.name that is no name",
         testing::compile_request({{"n.capnp", "@0xc4bb0a8a3f1e9d08;\nusing Rust = import \"rust.capnp\";\n"
                                               "struct S $Rust.name(\"a-b\") {}\n"}},
                                  {"n.capnp"})},
    };
    // The raw file is removed before each case, so reading it back shows this run wrote it.
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        auto raw = dir_ / "raw.bin";
        std::filesystem::remove(raw);
        auto result = run_on(command().raw_code_generator_request_path(raw), bytes);
        ASSERT_FALSE(result);
        EXPECT_EQ(read_file(raw), bytes);
    }
    // An inconsistent request (an interface whose superclass is a struct),
    // which the program reports by asking for it.
    const std::string inconsistent = testing::edited_whole_request(
        testing::compile_request({{"i.capnp", "@0xc4bb0a8a3f1e9d09;\nstruct P @0xc4bb0a8a3f1e9d0a {}\n"
                                              "interface B @0xc4bb0a8a3f1e9d0b {}\n"
                                              "interface D @0xc4bb0a8a3f1e9d0c extends(B) {}\n"}},
                                 {"i.capnp"}),
        [](auto r) { testing::node_with_id(r, 0xc4bb0a8a3f1e9d0c).getInterface().getSuperclasses()[0].setId(0xc4bb0a8a3f1e9d0a); });
    auto raw = dir_ / "inconsistent.bin";
    // This request ends in a thrown Panic rather than a returned error, and the raw request is
    // still on disk afterwards.
    EXPECT_THROW(run_on(command().raw_code_generator_request_path(raw), inconsistent), Panic);
    EXPECT_EQ(read_file(raw), inconsistent);
}

TEST_F(CodeGenerationCommandTest, FileThatCannotBeCreatedIsNamedInTheErrorAlone) {
    // A directory that refuses new files: the module cannot be created beside its target.
    std::filesystem::create_directories(out_);
    // Read and search only, so no file can be created in out_.
    std::filesystem::permissions(out_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    auto raw = dir_ / "raw.bin";
    ::testing::internal::CaptureStderr();
    auto result = run_on(command().raw_code_generator_request_path(raw), several_files_request());
    std::string err = ::testing::internal::GetCapturedStderr();
    // Permissions are restored before any assertion can return early, and before the root check
    // skips the test.
    std::filesystem::permissions(out_, std::filesystem::perms::owner_all);
    // Root is not held back by directory permissions, so the run may have succeeded; the test is
    // skipped after restoring them.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
    ASSERT_FALSE(result);
    auto target = quote((out_ / "plain_capnp.rs").native());
    // The error quotes only the module's own path, not the temporary name beside it.
    EXPECT_EQ(result.error(), Error::failed("could not write " + target + ": Permission denied"));
    EXPECT_EQ(err, "") << "one failure, one line: the error record's";
    EXPECT_EQ(read_file(raw), several_files_request()) << "the raw request is stored first";
}

TEST_F(CodeGenerationCommandTest, NamesNearTheLengthLimitAreWrittenAndTooLongOnesNamed) {
    // The new text goes to a temporary name beside the target first, which must fit too.
    const std::string fits(255 - std::string("_capnp.rs").size(), 'n');
    const std::string too_long(256 - std::string("_capnp.rs").size(), 'n');
    std::filesystem::create_directories(out_);
    // hand_built_request carries no compiler version, hence 0.0.0 in the expected header.
    auto result = run_on(command(), testing::hand_built_request({{0x51, fits + ".capnp"}}));
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(read_file(out_ / (fits + "_capnp.rs")), header_only_module(fits + ".capnp", "0.0.0"));

    result = run_on(command(), testing::hand_built_request({{0x51, too_long + ".capnp"}}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              Error::failed("could not write " + quote((out_ / (too_long + "_capnp.rs")).native()) + ": File name too long"));
    // Only the module that fits remains: the refused write left no temporary beside it.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(out_)) ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file is left";

    // A whole path of 4,095 bytes, the most a path may have: the temporary
    // file beside the module has a short name whatever the module's.
    std::filesystem::remove_all(out_);
    // Folders of 200 bytes plus a slash are added while a 250-byte name would still fit below
    // 4,095; once one is added, the last component is left between 50 and 250 bytes, which the
    // stem and suffix then fill exactly.
    std::string below;
    while (out_.native().size() + 1 + below.size() + 250 < 4095) below += std::string(200, 'd') + "/";
    const std::string stem(4095 - (out_.native().size() + 1 + below.size()) - std::string("_capnp.rs").size(), 's');
    const auto longest = out_ / (below + stem + "_capnp.rs");
    ASSERT_EQ(longest.native().size(), 4095u);
    result = run_on(command(), testing::hand_built_request({{0x51, below + stem + ".capnp"}}));
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(read_file(longest), header_only_module(below + stem + ".capnp", "0.0.0"));
    // An older text makes the second run replace an existing file at the full path length, not
    // only create one.
    write_file(longest, "// an older module\n");
    result = run_on(command(), testing::hand_built_request({{0x51, below + stem + ".capnp"}}));
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(read_file(longest), header_only_module(below + stem + ".capnp", "0.0.0"));
}

// A temporary file's name starts with at most 32 bytes of its module's
// name, cut between characters: the stale one of a dead process is found by
// the same cut and removed.
TEST_F(CodeGenerationCommandTest, TemporaryNamesAreCutBetweenCharacters) {
    // A child that exits at once and is reaped: its pid then names a process that no longer
    // exists.
    pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    std::string stem = "a";
    // "a" then 120 é, each two bytes in UTF-8, so every é starts at an odd byte index and a
    // 32-byte cut ends inside one.
    for (int i = 0; i < 120; ++i) stem += "\u00e9";
    // Byte 32 of the module's name is the second byte of an é: the cut keeps 31.
    const std::string cut = stem.substr(0, 31);
    std::filesystem::create_directories(out_);
    // Named with the program's own 31-byte cut and a dead pid: it is removed.
    const auto stale = out_ / ("." + cut + "." + std::to_string(dead) + ".0.tmp");
    // A plain 32-byte cut that ends inside an é; the program never gives such a name, so the file
    // stays.
    const auto split = out_ / ("." + stem.substr(0, 32) + "." + std::to_string(dead) + ".0.tmp");
    write_file(stale, "partial");
    write_file(split, "partial");
    auto result = run_on(command(), testing::hand_built_request({{0x51, stem + ".capnp"}}));
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(read_file(out_ / (stem + "_capnp.rs")), header_only_module(stem + ".capnp", "0.0.0"));
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(split)) << "not a name this program gives";
}

// A module replaced by a new text keeps the permissions of the file it
// replaces (a module made read-only stays read-only); a new one gets those
// of a plain new file.
TEST_F(CodeGenerationCommandTest, AReplacedModuleKeepsItsPermissions) {
    // The first run writes every module; three are then edited and given differing modes, and one
    // is removed so the second run creates it anew.
    ASSERT_TRUE(run_on(command(), several_files_request()));
    using std::filesystem::perms;
    // plain_capnp.rs is read-only for everyone, yet must still receive the new text and keep that
    // read-only mode.
    const std::vector<std::pair<std::string, perms>> cases = {
        {"plain_capnp.rs", perms::owner_read | perms::group_read | perms::others_read},
        {"my_file_capnp.rs", perms::owner_read | perms::owner_write | perms::group_read},
        {"a.b_capnp.rs", perms::owner_all | perms::group_read | perms::group_exec},
    };
    for (const auto& [name, mode] : cases) {
        write_file(out_ / name, "// edited by hand\n");
        std::filesystem::permissions(out_ / name, mode);
    }
    // The mode the first run gave a new file, for comparison with the recreated one.
    const auto fresh = std::filesystem::status(out_ / "imports_only_capnp.rs").permissions();
    std::filesystem::remove(out_ / "imports_only_capnp.rs");
    ASSERT_TRUE(run_on(command(), several_files_request()));
    for (const auto& [name, mode] : cases) {
        SCOPED_TRACE(name);
        EXPECT_NE(read_file(out_ / name), "// edited by hand\n");
        EXPECT_EQ(std::filesystem::status(out_ / name).permissions(), mode);
    }
    EXPECT_EQ(std::filesystem::status(out_ / "imports_only_capnp.rs").permissions(), fresh);
}

TEST_F(CodeGenerationCommandTest, SomethingOtherThanAFileAtAnOutputPathIsRefusedByName) {
    // Each is checked before it is opened: opening the FIFO for reading would wait for a writer forever.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
    };
    // A link to /dev/null stands for a character device, so no device has to be made.
    const std::vector<Case> cases = {
        {"directory", [](const auto& p) { std::filesystem::create_directories(p); }},
        {"FIFO", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"link to a FIFO", [&](const auto& p) {
             ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
             std::filesystem::create_symlink(dir_ / "fifo", p);
         }},
        {"character device", [](const auto& p) { std::filesystem::create_symlink("/dev/null", p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty dir_, so the FIFO or folder of one case does not remain
        // for the next.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(out_);
        auto target = out_ / "plain_capnp.rs";
        c.make(target);
        auto result = run_on(command(), several_files_request());
        ASSERT_FALSE(result);
        // The same message for every kind, and whatever stands at the path is left in place.
        EXPECT_EQ(result.error(), Error::failed(quote(target.native()) + " is not a regular file"));
        EXPECT_TRUE(std::filesystem::exists(target));
        EXPECT_FALSE(std::filesystem::is_regular_file(target));
    }
}

// A link planted as a directory below the output directory would take the
// modules written there elsewhere: it is refused by name, and nothing is
// written through it. The output directory itself may be a link.
TEST_F(CodeGenerationCommandTest, LinksBelowTheOutputDirectoryAreNotFollowed) {
    auto elsewhere = dir_ / "elsewhere";
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::string link;  // the refused link, below out_; empty: generation succeeds
    };
    // Four links below out_ are refused, whether absolute, relative or dangling; the last case
    // makes out_ itself a link, which is allowed.
    const std::vector<Case> cases = {
        {"a subdirectory", [&] { std::filesystem::create_directory_symlink(elsewhere, out_ / "sub"); }, "sub"},
        {"a subdirectory two levels down",
         [&] {
             std::filesystem::create_directories(out_ / "sub");
             std::filesystem::create_directory_symlink(elsewhere, out_ / "sub" / "dir");
         },
         "sub/dir"},
        {"a relative link", [&] { std::filesystem::create_directory_symlink("../elsewhere", out_ / "sub"); }, "sub"},
        {"a dangling link", [&] { std::filesystem::create_directory_symlink(dir_ / "none", out_ / "sub"); }, "sub"},
        {"the output directory itself",
         [&] {
             std::filesystem::remove(out_);
             std::filesystem::create_directory_symlink(elsewhere, out_);
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir_);
        // elsewhere is recreated empty each time; after a refusal it must still be empty, which
        // shows nothing went through the link.
        std::filesystem::create_directories(elsewhere);
        std::filesystem::create_directories(out_);
        c.plant();
        auto result = run_on(command(), several_files_request());
        if (c.link.empty()) {
            ASSERT_TRUE(result) << result.error().display();
            // With out_ itself a link, modules land in its target, sub/dir included.
            EXPECT_EQ(read_file(elsewhere / "sub" / "dir" / "x_capnp.rs"),
                      header_only_module("sub/dir/x.capnp", version()));
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), Error::failed(quote((out_ / c.link).native()) +
                                                " is a symbolic link below the output directory " +
                                                quote(out_.native()) + "; it is not followed"));
        // The dangling link's target is not created either.
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
        EXPECT_FALSE(std::filesystem::exists(dir_ / "none"));
    }
}

// A write killed with SIGKILL leaves its temporary file: the next write of
// the same file removes those whose process no longer exists, and leaves
// those of a live process and every other file alone.
TEST_F(CodeGenerationCommandTest, StaleTemporaryFilesOfDeadProcessesAreRemoved) {
    // A reaped child gives a dead pid; the parent of the test process gives a live one.
    pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const std::string live = std::to_string(::getppid());
    std::filesystem::create_directories(out_ / "sub" / "dir");
    // Only names of the form .<module file>.<dead pid>.<number>.tmp go, in the folder of a written
    // module; a live pid, a letter before the pid, a missing number, a file that is not a module
    // of the run, or no leading dot keep the file.
    const std::vector<std::pair<std::string, bool>> files = {  // name, whether it stays
        {".plain_capnp.rs." + std::to_string(dead) + ".0.tmp", false},
        {".plain_capnp.rs." + std::to_string(dead) + ".12.tmp", false},
        {"sub/dir/.x_capnp.rs." + std::to_string(dead) + ".0.tmp", false},
        {".plain_capnp.rs." + live + ".0.tmp", true},
        {".plain_capnp.rs.x" + std::to_string(dead) + ".0.tmp", true},
        {".plain_capnp.rs." + std::to_string(dead) + ".tmp", true},
        {".other_capnp.rs." + std::to_string(dead) + ".0.tmp", true},
        {"plain_capnp.rs." + std::to_string(dead) + ".0.tmp", true},
    };
    for (const auto& [name, stays] : files) write_file(out_ / name, "partial");
    ASSERT_TRUE(run_on(command(), several_files_request()));
    for (const auto& [name, stays] : files) {
        SCOPED_TRACE(name);
        EXPECT_EQ(std::filesystem::exists(out_ / name), stays);
    }
}

TEST_F(CodeGenerationCommandTest, OutputDirectoryThatIsAFileIsNamed) {
    write_file(dir_ / "a-file", "");
    // A plain file where the output directory should go: creating the directory fails, and the
    // error names that path.
    auto result = run_on(CodeGenerationCommand().output_directory(dir_ / "a-file"), several_files_request());
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message.starts_with("could not create directory " + quote((dir_ / "a-file").native())))
        << result.error().message;
}

TEST_F(CodeGenerationCommandTest, AFailedWriteKeepsTheOldFileWholeAndLeavesNoTemporary) {
    // A file-size limit smaller than the new text: the write fails part way.
    ASSERT_TRUE(run_on(command(), several_files_request()));
    auto target = out_ / "plain_capnp.rs";
    write_file(target, "// the good old module\n");
    // Lowering RLIMIT_FSIZE to 100 bytes makes writes past that fail with "File too large";
    // SIGXFSZ is ignored so the signal sent on such a write does not end the test process.
    struct rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Limit and handler are restored right after the run, before any assertion can return early.
    auto result = run_on(command(), several_files_request());
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(result);
    // The old module stays whole, so the new text never went into the target itself.
    EXPECT_EQ(result.error(), Error::failed("could not write " + quote(target.native()) + ": File too large"));
    EXPECT_EQ(read_file(target), "// the good old module\n");
    std::vector<std::string> names;
    // Listing the folder shows only the modules and sub: no temporary file was left.
    for (const auto& entry : std::filesystem::directory_iterator(out_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.b_capnp.rs", "imports_only_capnp.rs", "my_file_capnp.rs",
                                               "plain_capnp.rs", "sub"}));
}

TEST_F(CodeGenerationCommandTest, RequestedFileNamesThatLeaveTheOutputDirectoryAreRefused) {
    struct Case {
        std::string filename;
        std::string why;
    };
    // An empty name, an absolute one, "." and ".." components, and control characters: NUL (kept
    // in the name by the explicit length of 13), a newline, a tab, DEL and the C1 control U+0085.
    const std::vector<Case> cases = {
        {"", "is empty"},
        {(dir_ / "elsewhere" / "abs.capnp").native(), "is absolute"},
        {"../x.capnp", "has a \".\" or \"..\" component"},
        {"sub/../../x.capnp", "has a \".\" or \"..\" component"},
        {"..", "has a \".\" or \"..\" component"},
        {"./x.capnp", "has a \".\" or \"..\" component"},
        {"sub/./x.capnp", "has a \".\" or \"..\" component"},
        {std::string("lib.rs\0.capnp", 13), "contains a control character"},
        {"x.capnp\npub fn evil() {}", "contains a control character"},
        {"tab\t.capnp", "contains a control character"},
        {"del\x7f.capnp", "contains a control character"},
        {"c1\u0085.capnp", "contains a control character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(quote(c.filename));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(out_);
        // A good name first: nothing is written when any name is bad.
        std::string bytes = testing::hand_built_request({{0x51, "good.capnp"}, {0x52, c.filename}});
        // A good name comes first in the request, so an error here shows every name is checked
        // before any write.
        auto result = run_on(command(), bytes);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), Error::failed("requested file name " + quote(c.filename) + " " + c.why));
        size_t files = 0;
        // Every non-directory under dir_ counts, so neither the good module nor anything outside
        // out_ may have been written.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) files += !entry.is_directory();
        EXPECT_EQ(files, 0u);
    }
}

// Two files of one module path (one name in two folders, the second importing
// the first) or of one output file (a dash and an underscore) are refused,
// naming both files and the ways out, before anything is written; the ways
// out named for the first pair let it generate.
TEST_F(CodeGenerationCommandTest, TwoFilesOfOneModuleOrOneOutputFileAreRefusedByName) {
    // a/config and b/config share the stem config and so both map to crate::config_capnp; b
    // imports a, so the clash arises even when only b is requested.
    const std::string a_config = "@0xd1c3a8f2b4e60001;\nstruct Settings { a @0 :Text; }\n";
    const std::string b_config =
        "@0xd1c3a8f2b4e60002;\nusing A = import \"../a/config.capnp\";\nstruct Settings { a @0 :A.Settings; }\n";
    // The same id as a_config, placed under $Rust.parentModule("a"), which gives it another module
    // path.
    const std::string moved = "@0xd1c3a8f2b4e60001;\nusing Rust = import \"../rust.capnp\";\n"
                              "$Rust.parentModule(\"a\");\nstruct Settings { a @0 :Text; }\n";
    const std::string same_module =
        "\"a/config.capnp\" and \"b/config.capnp\" would both be the module crate::config_capnp: place one "
        "elsewhere with $Rust.parentModule, or, when another crate provides one of them, name that crate with "
        "--crate-provides";
    // Both names give a_b_capnp.rs, since the dash becomes an underscore.
    const std::string same_output =
        "\"a-b.capnp\" and \"a_b.capnp\" would both be written to " + quote((out_ / "a_b_capnp.rs").native()) +
        ": rename one of them, or generate them into separate output directories, one of them with "
        "$Rust.parentModule (or, when another crate provides one of them, with --crate-provides naming that "
        "crate) so that their modules differ too";
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::vector<std::string> requested;
        std::map<uint64_t, std::string> provided;
        std::string error;  // empty when it generates
    };
    // Moving a-b.capnp with parentModule still leaves one output file; moving one config, or
    // naming the imported config's id as provided by crate other, lets generation succeed.
    const std::vector<Case> cases = {
        {"one name in two folders, both requested", {{"a/config.capnp", a_config}, {"b/config.capnp", b_config}},
         {"a/config.capnp", "b/config.capnp"}, {}, same_module},
        {"one name in two folders, one imported", {{"a/config.capnp", a_config}, {"b/config.capnp", b_config}},
         {"b/config.capnp"}, {}, same_module},
        {"a dash and an underscore",
         {{"a-b.capnp", "@0xd1c3a8f2b4e60003;\n"}, {"a_b.capnp", "@0xd1c3a8f2b4e60004;\n"}},
         {"a_b.capnp", "a-b.capnp"}, {}, same_output},
        {"a dash and an underscore, one moved: still one output file",
         {{"a-b.capnp", "@0xd1c3a8f2b4e60003;\nusing Rust = import \"rust.capnp\";\n$Rust.parentModule(\"x\");\n"},
          {"a_b.capnp", "@0xd1c3a8f2b4e60004;\n"}},
         {"a-b.capnp", "a_b.capnp"}, {}, same_output},
        {"one of them moved", {{"a/config.capnp", moved}, {"b/config.capnp", b_config}},
         {"a/config.capnp", "b/config.capnp"}, {}, ""},
        {"the imported one provided by another crate", {{"a/config.capnp", a_config}, {"b/config.capnp", b_config}},
         {"b/config.capnp"}, {{0xd1c3a8f2b4e60001ULL, "other"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(out_);
        std::filesystem::create_directories(out_);
        // crates_provide_map maps a file's id to the crate that provides its module, so that file
        // no longer takes a module path here.
        auto result = run_on(command().crates_provide_map(c.provided), testing::compile_request(c.files, c.requested));
        if (c.error.empty()) {
            ASSERT_TRUE(result) << result.error().display();
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), Error::failed(c.error));
        // The output directory is created beforehand and must stay empty after a refusal.
        EXPECT_TRUE(std::filesystem::is_empty(out_));
    }
}

TEST_F(CodeGenerationCommandTest, FailuresOutsideTheModuleFilesPrintNothing) {
    std::filesystem::create_directories(out_);
    write_file(dir_ / "a-file", "");
    struct Case {
        const char* name;
        CodeGenerationCommand command;
    };
    std::vector<Case> cases;
    // A raw request path that is a directory, and an output directory below a plain file: both
    // fail before any module is written.
    cases.push_back({"raw request path is a directory", command().raw_code_generator_request_path(out_)});
    cases.push_back({"output directory below a file", CodeGenerationCommand().output_directory(dir_ / "a-file" / "x")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        auto result = run_on(c.command, several_files_request());
        std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, ErrorKind::Failed);
        // The failure is only returned, with nothing printed to standard error.
        EXPECT_EQ(err, "");
    }
}

TEST_F(CodeGenerationCommandTest, HandBuiltRequests) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint64_t, std::string>> files;
        std::filesystem::path output;  // empty when nothing is written
        std::string source;
        std::optional<Error> error;
    };
    // Hand-built requests carry no compiler version, so headers read 0.0.0; the bidirectional
    // characters in a name appear escaped in the expected header, and a name that is not UTF-8 is
    // quoted with \x{ff} and its byte offset.
    const std::vector<Case> cases = {
        {"no compiler version reads as 0.0.0", {{0x51, "v.capnp"}}, out_ / "v_capnp.rs", "v.capnp", std::nullopt},
        {"names with letters of any script, blanks and empty components", {{0x52, "sub//ünï code.capnp"}},
         out_ / "sub" / "ünï code_capnp.rs", "sub//ünï code.capnp", std::nullopt},
        {"bidirectional formatting in a name is escaped in the header, where rustc refuses it",
         {{0x54, "rtl\u202E\u2066x\u200F.capnp"}}, out_ / "rtl\u202E\u2066x\u200F_capnp.rs",
         "rtl\\u{202e}\\u{2066}x\\u{200f}.capnp", std::nullopt},
        {"filename that is not UTF-8", {{0x53, "bad-\xff.capnp"}}, {}, "",
         Error::failed(R"(the file name "bad-\x{ff}…" is not UTF-8 at byte 4)")},
        {"no requested files", {}, {}, "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(out_);
        auto raw = dir_ / "raw.bin";
        std::filesystem::remove(raw);
        std::string bytes = testing::hand_built_request(c.files);
        auto result = run_on(command().raw_code_generator_request_path(raw), bytes);
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), *c.error);
            // Either no output directory at all, or an empty one.
            EXPECT_FALSE(std::filesystem::exists(out_) && !std::filesystem::is_empty(out_));
            continue;
        }
        ASSERT_TRUE(result) << result.error().display();
        EXPECT_EQ(read_file(raw), bytes);
        // The request with no files writes no module, yet succeeds and still stores the raw
        // request.
        if (!c.output.empty()) {
            EXPECT_EQ(read_file(c.output), header_only_module(c.source, "0.0.0"));
        }
    }
}

TEST_F(CodeGenerationCommandTest, BrokenStreamsEndInAnErrorAndWriteNothing) {
    const std::string& whole = several_files_request();
    // An empty stream, the first eight bytes only, and half the message: each is a truncated
    // framed message.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty stream", ""},
        {"segment table only", whole.substr(0, 8)},
        {"cut in the middle", whole.substr(0, whole.size() / 2)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        auto result = run_on(command(), bytes);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, ErrorKind::Failed);
        // The output directory is not even created for a stream that cannot be read.
        EXPECT_FALSE(std::filesystem::exists(out_));
    }
}

TEST_F(CodeGenerationCommandTest, ReadsFromAFileDescriptorUpToTheEndOfTheMessage) {
    // The bytes after the message stay unread: generation stops at one message.
    auto input = dir_ / "input.bin";
    write_file(input, several_files_request() + "trailing bytes");
    // The request is followed by extra bytes in the same file.
    int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto result = command().run_fd(fd);
    // The offset after the run shows how far the command read.
    off_t position = ::lseek(fd, 0, SEEK_CUR);
    ::close(fd);
    ASSERT_TRUE(result) << result.error().display();
    // Exactly the message's length, with the trailing bytes left unread.
    EXPECT_EQ(position, static_cast<off_t>(several_files_request().size()));
    EXPECT_EQ(read_file(out_ / "plain_capnp.rs"), header_only_module("plain.capnp", version()));
}

// An empty rust.name on a member ends generation with an error record and
// writes nothing: an unnamed variant or accessor would not parse.
TEST_F(CodeGenerationCommandTest, EmptyNamesOfMembersAreRefused) {
    struct Case {
        const char* schema;
        const char* message;
    };
    // Four kinds of field (a Void and a Text union member, a plain field, a group in a union) and
    // one enumerant, each with an empty rust.name; the error names file:node and the kind of
    // member.
    const Case cases[] = {
        {"struct S { union { a @0 :Void $Rust.name(\"\"); b @1 :Void; } }",
         "\"e.capnp:S\": rust.name annotation value of a field must not be empty"},
        {"struct S { union { a @0 :Text $Rust.name(\"\"); b @1 :Void; } }",
         "\"e.capnp:S\": rust.name annotation value of a field must not be empty"},
        {"struct S { a @0 :Int32 $Rust.name(\"\"); }",
         "\"e.capnp:S\": rust.name annotation value of a field must not be empty"},
        {"struct S { union { a :group $Rust.name(\"\") { x @0 :Int32; } b @1 :Void; } }",
         "\"e.capnp:S\": rust.name annotation value of a field must not be empty"},
        {"enum E { a @0 $Rust.name(\"\"); }", "\"e.capnp:E\": rust.name annotation value of an enumerant must not be empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema);
        std::filesystem::remove_all(out_);
        // Every schema imports rust.capnp as Rust so that $Rust.name resolves.
        std::string bytes = testing::compile_request(
            {{"e.capnp", std::string("@0xc4bb0a8a3f1e9d07;\nusing Rust = import \"rust.capnp\";\n") + c.schema + "\n"}},
            {"e.capnp"});
        auto result = run_on(command(), bytes);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), Error::failed(c.message));
        // No module is written for the refused file.
        EXPECT_FALSE(std::filesystem::exists(out_ / "e_capnp.rs"));
    }
}

}  // namespace
}  // namespace tolvane::code_generation_command_test
