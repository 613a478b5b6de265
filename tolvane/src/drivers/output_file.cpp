#include "drivers/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>


namespace tolvane {

namespace {

std::error_code last_os_error() { return std::error_code(errno, std::generic_category()); }

// The I/O error with the path it happened on: "«what» «path»: «reason»".
Error io_error_at(std::string_view what, const std::filesystem::path& path, const std::error_code& error) {
    Error converted = convert_io_err(error);
    converted.message = std::string(what) + " " + quote(path.native()) + ": " + converted.message;
    return converted;
}

// A code point of C0, DEL or C1 at `i` (UTF-8 already checked).
bool control_at(std::string_view name, size_t i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7f) return true;
    // U+0080..U+009F are encoded as C2 80..C2 9F.
    return c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9F;
}

// Reads up to `size` bytes, fewer only at the end of the file or on an error.
size_t read_up_to(int fd, char* into, size_t size) {
    size_t have = 0;
    while (have < size) {
        ssize_t n = ::read(fd, into + have, size - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<size_t>(n);
    }
    return have;
}

std::error_code write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return last_os_error();
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

// The longest name a temporary file gets, its terminating NUL included:
// ".«at most 32 bytes of the target's name».«pid».«n».tmp".
constexpr size_t TEMPORARY_NAME_MAX = 64;
constexpr size_t TEMPORARY_STEM_MAX = 32;

// The temporary files of writes in progress, for the signal handler that
// removes them. This is the process's one piece of shared state: a handler
// can reach nothing else. A slot holds the folder (an open descriptor) and
// the short name of its file; it is written while the signals are blocked
// and only then marked in use, so the handler reads whole names.
struct TemporarySlot {
    std::atomic<bool> in_use{false};
    int folder = -1;
    char name[TEMPORARY_NAME_MAX];
};
constexpr size_t TEMPORARY_SLOTS = 8;
TemporarySlot temporary_slots[TEMPORARY_SLOTS];

// The signals whose default action ends the process (with or without a
// core dump): each is caught, where it still has its default action, to
// remove the temporary files first. SIGKILL and SIGSTOP cannot be.
std::vector<int> ending_signals() {
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,
                                SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,   SIGXCPU, SIGXFSZ,
                                SIGVTALRM, SIGPROF, SIGIO, SIGSYS};
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
    return signals;
}

// Blocks every signal (SIGKILL and SIGSTOP cannot be) while it lives, so
// that the handler never sees a slot half written or one whose file is gone.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t held;
        sigfillset(&held);
        ::sigprocmask(SIG_BLOCK, &held, &old_);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t old_;
};

// The slot now holding the temporary `name` in `folder`, or none when all are taken.
int hold_temporary(int folder, const std::string& name) {
    if (name.size() >= TEMPORARY_NAME_MAX) return -1;
    for (size_t i = 0; i < TEMPORARY_SLOTS; ++i) {
        TemporarySlot& slot = temporary_slots[i];
        if (slot.in_use.load(std::memory_order_relaxed)) continue;
        slot.folder = folder;
        std::memcpy(slot.name, name.c_str(), name.size() + 1);
        slot.in_use.store(true, std::memory_order_release);
        return static_cast<int>(i);
    }
    return -1;
}

void release_temporary(int slot) {
    if (slot >= 0) temporary_slots[slot].in_use.store(false, std::memory_order_release);
}

// Only async-signal-safe calls: unlinkat, then the signal again with its
// default action (SA_RESETHAND restored it), which ends the process as the
// signal would have once the handler returns (a fault, met again, ends it
// at once).
void remove_temporaries_and_end(int signal) {
    int saved = errno;
    for (auto& slot : temporary_slots) {
        if (slot.in_use.load(std::memory_order_acquire)) ::unlinkat(slot.folder, slot.name, 0);
    }
    errno = saved;
    ::raise(signal);
}

// Whether «name» is ".«file».«pid».«n».tmp" with decimal «pid» and «n»; the pid.
std::optional<pid_t> temporary_owner(std::string_view name, std::string_view file) {
    if (!name.starts_with('.') || !name.ends_with(".tmp")) return std::nullopt;
    name.remove_prefix(1);
    name.remove_suffix(4);
    if (!name.starts_with(file) || name.size() <= file.size() || name[file.size()] != '.') return std::nullopt;
    name.remove_prefix(file.size() + 1);
    size_t dot = name.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
    std::string_view pid_text = name.substr(0, dot), attempt = name.substr(dot + 1);
    auto digits = [](std::string_view text) {
        return text.size() <= 9 && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(pid_text) || !digits(attempt)) return std::nullopt;
    return static_cast<pid_t>(std::stol(std::string(pid_text)));
}

// The start of a temporary's name: at most TEMPORARY_STEM_MAX bytes of the
// target's name, cut before a byte that starts a character (never inside a
// UTF-8 sequence), so that the temporary's name is short whatever the
// target's, and as valid.
std::string temporary_stem(std::string_view name) {
    if (name.size() <= TEMPORARY_STEM_MAX) return std::string(name);
    size_t cut = TEMPORARY_STEM_MAX;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(name.substr(0, cut));
}

// Removes the temporary files left in `folder` by writes of the file `name`
// whose process no longer exists (killed with SIGKILL, or by a power cut).
void remove_stale_temporaries(int folder, std::string_view name) {
    int listed = ::dup(folder);
    if (listed < 0) return;
    DIR* listing = ::fdopendir(listed);
    if (listing == nullptr) {
        ::close(listed);
        return;
    }
    const std::string stem = temporary_stem(name);
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(listing)) {
        auto owner = temporary_owner(entry->d_name, stem);
        if (!owner || *owner == self || *owner <= 0) continue;
        if (::kill(*owner, 0) == 0 || errno != ESRCH) continue;  // alive, perhaps another user's
        ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(listing);
}

// A new file in `folder` beside the file `path` names, created exclusively:
// ".«stem».«pid».«n».tmp". Its permissions are `mode` (those of the file it
// replaces), else those of a plain new file (0644 less the umask). It is
// held in a slot for the signal handler from the moment it exists.
Result<std::tuple<int, std::string, int>> create_temporary(int folder, const std::filesystem::path& path,
                                                           std::optional<mode_t> mode) {
    std::string prefix = "." + temporary_stem(path.filename().native()) + "." + std::to_string(::getpid()) + ".";
    for (unsigned attempt = 0;; ++attempt) {
        std::string temporary = prefix + std::to_string(attempt) + ".tmp";
        int fd = -1, slot = -1;
        std::error_code error;
        {
            SignalsHeld held;
            fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
            if (fd >= 0) slot = hold_temporary(folder, temporary);
            if (fd < 0) error = last_os_error();
        }
        if (fd >= 0 && mode && ::fchmod(fd, *mode) != 0) {
            error = last_os_error();
            ::close(fd);
            SignalsHeld held;
            ::unlinkat(folder, temporary.c_str(), 0);
            release_temporary(slot);
            return std::unexpected(io_error_at("could not write", path, error));
        }
        if (fd >= 0) return std::tuple{fd, std::move(temporary), slot};
        if (error == std::errc::file_exists && attempt < 100) continue;
        return std::unexpected(io_error_at("could not write", path, error));
    }
}

// Removes the temporary file and frees its slot, signals held so that the
// handler never sees a slot whose file is gone and reused.
void remove_temporary(int folder, const std::string& temporary, int slot) {
    SignalsHeld held;
    ::unlinkat(folder, temporary.c_str(), 0);
    release_temporary(slot);
}

}  // namespace

void remove_temporary_files_on_signals() {
    for (int signal : ending_signals()) {
        // Only a signal with its default action: an ignored one stays
        // ignored, and one that another part of the program handles (a
        // sanitizer's fault handler) stays its.
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 ||
            old.sa_handler != SIG_DFL) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = remove_temporaries_and_end;
        sigfillset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(signal, &action, nullptr);
    }
}

Result<> check_requested_file_name(std::string_view name) {
    auto refuse = [&](std::string_view why) {
        return fail("requested file name " + quote(name) + " " + std::string(why));
    };
    if (name.empty()) return refuse("is empty");
    if (name.front() == '/') return refuse("is absolute");
    for (size_t i = 0; i < name.size(); ++i) {
        if (control_at(name, i)) return refuse("contains a control character");
    }
    for (std::string_view rest = name;;) {
        size_t slash = rest.find('/');
        std::string_view component = rest.substr(0, slash);
        if (component == "." || component == "..") return refuse("has a \".\" or \"..\" component");
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return {};
}

std::filesystem::path resolved_path(const std::filesystem::path& path) {
    // One component at a time, each link replaced by its target, whether
    // that exists or not (a link to a module not yet written is that
    // module), at most 40 links as the system follows them.
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(path, error).relative_path();
    std::deque<std::filesystem::path> rest(whole.begin(), whole.end());
    std::filesystem::path done = "/";
    for (int links = 0; !rest.empty();) {
        std::filesystem::path component = std::move(rest.front());
        rest.pop_front();
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            done = done.parent_path();
            continue;
        }
        std::filesystem::path next = done / component;
        if (links < 40 && std::filesystem::is_symlink(std::filesystem::symlink_status(next, error))) {
            std::filesystem::path target = std::filesystem::read_symlink(next, error);
            if (!error) {
                ++links;
                if (target.is_absolute()) done = "/";
                const std::filesystem::path relative = target.relative_path();
                rest.insert(rest.begin(), relative.begin(), relative.end());
                continue;
            }
        }
        done = std::move(next);
    }
    return done;
}

Result<> create_output_directory(const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) return std::unexpected(io_error_at("could not create directory", dir, error));
    return {};
}

Result<std::filesystem::path> create_directories_below(const std::filesystem::path& output_directory,
                                                       const std::filesystem::path& relative) {
    if (!output_directory.empty()) TRY_VOID(create_output_directory(output_directory));  // empty: the working directory
    std::filesystem::path dir = output_directory;
    for (const auto& component : relative) {
        dir /= component;
        // One level at a time, never through a link: a link planted below the
        // output directory would take the files written there elsewhere.
        for (;;) {
            struct stat st {};
            if (::lstat(dir.c_str(), &st) == 0) {
                if (S_ISLNK(st.st_mode)) {
                    return fail(quote(dir.native()) + " is a symbolic link below the output directory " +
                                quote(output_directory.native()) + "; it is not followed");
                }
                if (!S_ISDIR(st.st_mode)) {
                    return std::unexpected(io_error_at("could not create directory", dir,
                                                       std::make_error_code(std::errc::not_a_directory)));
                }
                break;
            }
            if (errno != ENOENT) return std::unexpected(io_error_at("could not create directory", dir, last_os_error()));
            if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
                return std::unexpected(io_error_at("could not create directory", dir, last_os_error()));
            }
        }
    }
    return dir;
}

Result<FileReplacement> FileReplacement::open(std::filesystem::path path) {
    // Every call names files in the folder through a descriptor of it, by
    // their own names: a path near the length limit still has room for the
    // temporary file beside it.
    std::filesystem::path folder_path = path.parent_path();
    if (folder_path.empty()) folder_path = ".";
    int folder = ::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return std::unexpected(io_error_at("could not write", path, last_os_error()));
    FileReplacement replacement(std::move(path));
    replacement.folder_ = folder;
    replacement.name_ = replacement.path_.filename().native();
    const char* name = replacement.name_.c_str();
    // The type is checked before anything is opened: opening a FIFO for
    // reading waits for a writer.
    struct stat st {};
    if (::fstatat(folder, name, &st, 0) == 0) {
        if (!S_ISREG(st.st_mode)) return fail(quote(replacement.path_.native()) + " is not a regular file");
    } else if (errno != ENOENT) {
        return std::unexpected(io_error_at("could not write", replacement.path_, last_os_error()));
    }
    remove_stale_temporaries(folder, replacement.name_);
    // Opened without blocking, so that a FIFO put there after the check cannot hang the run.
    int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) {
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            replacement.old_fd_ = fd;
            replacement.old_size_ = static_cast<uint64_t>(st.st_size);
            replacement.old_mode_ = st.st_mode & 07777;
        } else {
            ::close(fd);
        }
    }
    if (replacement.old_fd_ < 0) TRY_VOID(replacement.diverge());
    return replacement;
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : path_(std::move(other.path_)),
      folder_(std::exchange(other.folder_, -1)),
      name_(std::move(other.name_)),
      old_fd_(std::exchange(other.old_fd_, -1)),
      old_size_(other.old_size_),
      old_mode_(other.old_mode_),
      matched_(other.matched_),
      new_fd_(std::exchange(other.new_fd_, -1)),
      temporary_(std::move(other.temporary_)),
      slot_(std::exchange(other.slot_, -1)),
      scratch_(std::move(other.scratch_)) {}

FileReplacement::~FileReplacement() {
    if (old_fd_ >= 0) ::close(old_fd_);
    if (new_fd_ >= 0) {
        ::close(new_fd_);
        remove_temporary(folder_, temporary_, slot_);
    }
    if (folder_ >= 0) ::close(folder_);
}

Result<> FileReplacement::diverge() {
    auto [fd, temporary, slot] = TRY(create_temporary(folder_, path_, old_mode_));
    new_fd_ = fd;
    temporary_ = std::move(temporary);
    slot_ = slot;
    std::error_code error;
    for (uint64_t copied = 0; copied < matched_ && !error;) {
        scratch_.resize(std::min<uint64_t>(matched_ - copied, 64 * 1024));
        ssize_t n = ::pread(old_fd_, scratch_.data(), scratch_.size(), static_cast<off_t>(copied));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? last_os_error() : std::make_error_code(std::errc::io_error);
            break;
        }
        error = write_all(new_fd_, std::string_view(scratch_.data(), static_cast<size_t>(n)));
        copied += static_cast<uint64_t>(n);
    }
    if (old_fd_ >= 0) ::close(std::exchange(old_fd_, -1));
    if (error) return std::unexpected(io_error_at("could not write", path_, error));
    return {};
}

Result<> FileReplacement::write(std::string_view piece) {
    if (old_fd_ >= 0) {
        scratch_.resize(piece.size());
        size_t have = read_up_to(old_fd_, scratch_.data(), piece.size());
        if (have == piece.size() && std::string_view(scratch_) == piece) {
            matched_ += have;
            return {};
        }
        TRY_VOID(diverge());
    }
    std::error_code error = write_all(new_fd_, piece);
    if (error) return std::unexpected(io_error_at("could not write", path_, error));
    return {};
}

Result<> FileReplacement::finish() {
    if (old_fd_ >= 0) {
        if (matched_ == old_size_) {
            ::close(std::exchange(old_fd_, -1));
            return {};  // unchanged
        }
        TRY_VOID(diverge());  // the old file is longer
    }
    std::error_code error;
    if (::close(std::exchange(new_fd_, -1)) != 0) error = last_os_error();
    if (!error && ::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) error = last_os_error();
    if (error) {
        remove_temporary(folder_, temporary_, std::exchange(slot_, -1));
        return std::unexpected(io_error_at("could not write", path_, error));
    }
    release_temporary(std::exchange(slot_, -1));
    return {};
}

Result<> replace_file(const std::filesystem::path& path, const FormattedText& text) {
    auto replacement = TRY(FileReplacement::open(path));
    std::string chunk;
    TRY_VOID(text.write_to(chunk, 0, [&](std::string& full) -> Result<> {
        TRY_VOID(replacement.write(full));
        full.clear();
        return {};
    }));
    if (chunk.empty() && text.empty()) chunk.push_back('\n');  // no lines at all: one newline
    TRY_VOID(replacement.write(chunk));
    return replacement.finish();
}

Result<> replace_file(const std::filesystem::path& path, std::string_view bytes) {
    auto replacement = TRY(FileReplacement::open(path));
    TRY_VOID(replacement.write(bytes));
    return replacement.finish();
}

Result<> DiskOutput::open_module(const std::filesystem::path& output_directory, const std::filesystem::path& below) {
    auto directory = TRY(create_directories_below(output_directory, below.parent_path()));
    return open_file(directory / below.filename());
}

Result<> DiskOutput::open_file(const std::filesystem::path& path) {
    file_.reset();
    file_.emplace(TRY(FileReplacement::open(path)));
    return {};
}

Result<> DiskOutput::make_output_directory(const std::filesystem::path& output_directory) {
    if (output_directory.empty()) return {};  // the working directory
    return create_output_directory(output_directory);
}

Result<> DiskOutput::write(std::string_view piece) { return file_->write(piece); }

Result<> DiskOutput::finish() {
    auto finished = file_->finish();
    file_.reset();
    return finished;
}

}  // namespace tolvane
