#include "tolvane/compiler_command.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "request/request.h"

extern char** environ;

namespace tolvane {

namespace {

constexpr std::string_view INSTALL_ADVICE =
    "Please verify that version 0.5.2 or higher of the capnp executable is installed on your system. "
    "See https://capnproto.org/install.html";

std::error_code os_error(int code) { return std::error_code(code, std::generic_category()); }

// Closes a file descriptor once, on every path out of a scope.
class OwnedFd {
  public:
    explicit OwnedFd(int fd = -1) : fd_(fd) {}
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() { reset(); }
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

// A child's standard output always goes into a pipe; these say what happens
// to the other two streams.
struct StdioPlan {
    bool null_stdin = false;     // else inherited
    bool stderr_to_pipe = false;  // joins stdout, else inherited
};

struct Spawned {
    pid_t pid = -1;
    int out = -1;  // read end of the stdout pipe
};

// The inherited environment without the named variables.
std::vector<std::string> child_environment(const std::vector<std::string>& removed) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        std::string_view name = text.substr(0, text.find('='));
        bool keep = true;
        for (const auto& gone : removed) keep = keep && name != gone;
        if (keep) entries.emplace_back(text);
    }
    return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts the child. The pipe is created close-on-exec, so neither end leaks
// into this or any other child; the child gets only its copy on fd 1 (and 2).
std::expected<Spawned, std::error_code> spawn(const ChildCommand& command, StdioPlan plan) {
    std::string program = command.program.native();
    std::vector<std::string> argv_texts{program};
    argv_texts.insert(argv_texts.end(), command.args.begin(), command.args.end());
    std::vector<std::string> env_texts = child_environment(command.removed_env);
    std::vector<char*> argv = pointers_to(argv_texts);
    std::vector<char*> envp = pointers_to(env_texts);

    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(os_error(errno));
    OwnedFd read_end(fds[0]);
    OwnedFd write_end(fds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    int rc = posix_spawn_file_actions_init(&actions);
    if (rc != 0) return std::unexpected(os_error(rc));
    rc = posix_spawnattr_init(&attributes);
    if (rc != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return std::unexpected(os_error(rc));
    }

    if (rc == 0 && plan.null_stdin) {
        rc = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    if (rc == 0 && plan.stderr_to_pipe) rc = posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

    // The child starts with every signal unblocked and SIGPIPE at its default,
    // whatever this process did with them.
    sigset_t no_signals, default_signals;
    sigemptyset(&no_signals);
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&attributes, &no_signals);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&attributes, &default_signals);
    if (rc == 0) rc = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    if (rc == 0) rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) return std::unexpected(os_error(rc));

    // The write end closes here, so the reader sees the end of the output
    // once the child (and anything it started) has closed its copy.
    return Spawned{pid, read_end.release()};
}

std::expected<int, std::error_code> wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(os_error(errno));
    }
    return status;
}

// Reaps the child if it has already exited; never blocks. A child that is
// still running is left to itself (it ends at its next write into the closed
// pipe, and the programs end right after a failed run).
void reap_if_exited(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) < 0 && errno == EINTR) {
    }
}

bool success(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// "exit status: 1", "signal: 9 (SIGKILL)", "signal: 6 (SIGABRT) (core dumped)".
std::string exit_status_text(int status) {
    if (WIFEXITED(status)) return "exit status: " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        std::string text = "signal: " + std::to_string(sig);
        if (const char* name = ::sigabbrev_np(sig)) text += std::string(" (SIG") + name + ")";
        if (WCOREDUMP(status)) text += " (core dumped)";
        return text;
    }
    return "wait status: " + std::to_string(status);
}

// Runs the command to its end with stdout and stderr captured; the captured
// text is read and dropped.
std::expected<int, std::error_code> run_captured(const ChildCommand& command) {
    Spawned child = TRY(spawn(command, {.null_stdin = true, .stderr_to_pipe = true}));
    OwnedFd out(child.out);
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(out.get(), buffer, sizeof buffer);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        break;  // end of output, or a read error: either way only the status matters now
    }
    out.reset();
    return wait_for(child.pid);
}

std::string working_directory_text() {
    std::error_code error;
    auto cwd = std::filesystem::current_path(error);
    if (error) return "<unknown working directory>";
    return "`" + cwd.native() + "`";
}

Result<std::filesystem::path> out_dir_from_environment() {
    const char* value = std::getenv("OUT_DIR");
    std::string reason;
    // An empty value would put the modules in the working directory: it counts as unset.
    if (value == nullptr || *value == '\0') {
        reason = "environment variable not found";
    } else if (!is_valid_utf8(value)) {
        reason = "environment variable was not valid unicode: " + quote(value);
    } else {
        return std::filesystem::path(value);
    }
    return fail("Could not access `OUT_DIR` environment variable: " + reason +
                ". You might need to set it up or instead create your own output structure using "
                "`CompilerCommand::output_path`");
}

}  // namespace

CompilerCommand& CompilerCommand::file(std::filesystem::path path) {
    files_.push_back(std::move(path));
    return *this;
}
CompilerCommand& CompilerCommand::src_prefix(std::filesystem::path path) {
    src_prefixes_.push_back(std::move(path));
    return *this;
}
CompilerCommand& CompilerCommand::import_path(std::filesystem::path path) {
    import_paths_.push_back(std::move(path));
    return *this;
}
CompilerCommand& CompilerCommand::no_standard_import(bool flag) {
    no_standard_import_ = flag;
    return *this;
}
CompilerCommand& CompilerCommand::executable_path(std::filesystem::path path) {
    executable_path_ = std::move(path);
    return *this;
}
CompilerCommand& CompilerCommand::output_path(std::filesystem::path path) {
    output_path_ = std::move(path);
    return *this;
}
CompilerCommand& CompilerCommand::default_parent_module(std::vector<std::string> segments) {
    default_parent_module_ = std::move(segments);
    return *this;
}
CompilerCommand& CompilerCommand::raw_code_generator_request_path(std::filesystem::path path) {
    raw_code_generator_request_path_ = std::move(path);
    return *this;
}
CompilerCommand& CompilerCommand::crates_provide_map(std::map<uint64_t, std::string> map) {
    crates_provide_map_ = std::move(map);
    return *this;
}

ChildCommand CompilerCommand::new_command_for_compiler() const {
    ChildCommand command;
    command.program = executable_path_.value_or("capnp");
    return command;
}

Result<> CompilerCommand::run() const {
    TRY_VOID(run_reporting());
    return {};
}

SchemaSearch CompilerCommand::schema_search() const {
    return SchemaSearch{src_prefixes_, import_paths_, !no_standard_import_};
}

Result<GenerationReport> CompilerCommand::run_reporting() const {
    ChildCommand probe = new_command_for_compiler();
    probe.args.push_back("--version");
    auto probed = run_captured(probe);
    if (!probed) {
        return fail("Failed to execute `capnp --version`: " + probed.error().message() + ". " +
                    std::string(INSTALL_ADVICE));
    }
    if (!success(*probed)) {
        return fail("`capnp --version` returned an error: " + exit_status_text(*probed) + ". " +
                    std::string(INSTALL_ADVICE));
    }

    ChildCommand compile = new_command_for_compiler();
    compile.removed_env.push_back("PWD");
    compile.args = {"compile", "-o", "-"};
    if (no_standard_import_) compile.args.push_back("--no-standard-import");
    for (const auto& path : import_paths_) compile.args.push_back("--import-path=" + path.native());
    for (const auto& path : src_prefixes_) compile.args.push_back("--src-prefix=" + path.native());
    for (const auto& path : files_) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            std::string io_error = os_error(errno).message();
            return fail("Unable to stat capnp input file `" + path.native() + "` in working directory " +
                        working_directory_text() + ": " + io_error +
                        ".  Please check that the file exists and is accessible for read.");
        }
        compile.args.push_back(path.native());
    }

    std::filesystem::path output_directory;
    if (output_path_) {
        output_directory = *output_path_;
    } else {
        output_directory = TRY(out_dir_from_environment());
    }
    compile.pipe_stdout = true;

    CodeGenerationCommand generation;
    generation.output_directory(output_directory)
        .default_parent_module(default_parent_module_)
        .crates_provide_map(crates_provide_map_);
    if (raw_code_generator_request_path_) generation.raw_code_generator_request_path(*raw_code_generator_request_path_);

    auto ran = run_command_reporting(std::move(compile), generation);
    if (!ran) return fail("Error while trying to execute `capnp compile`: " + ran.error().display() + ".");
    return std::move(*ran);
}

Result<> run_command(ChildCommand command, const CodeGenerationCommand& generation) {
    TRY_VOID(run_command_reporting(std::move(command), generation));
    return {};
}

Result<GenerationReport> run_command_reporting(ChildCommand command, const CodeGenerationCommand& generation) {
    if (!command.pipe_stdout) panic("run_command: the child's standard output must be piped");
    auto spawned = spawn(command, {.null_stdin = false, .stderr_to_pipe = false});
    if (!spawned) return std::unexpected(convert_io_err(spawned.error()));

    // When generation fails (or panics) the child is neither waited for nor
    // killed: its pipe is closed and it is reaped only if it has already ended.
    struct Child {
        pid_t pid;
        OwnedFd out;
        bool waited = false;
        ~Child() {
            out.reset();
            if (!waited) reap_if_exited(pid);
        }
    } child{spawned->pid, OwnedFd(spawned->out)};

    GenerationReport report = TRY(generation.run_fd_reporting(child.out.get()));

    child.out.reset();
    child.waited = true;
    auto status = wait_for(child.pid);
    if (!status) return std::unexpected(convert_io_err(status.error()));
    if (!success(*status)) return fail("Non-success exit status: " + exit_status_text(*status));
    return report;
}

}  // namespace tolvane
