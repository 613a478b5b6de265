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
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>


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

// The temporary files of writes in progress, for the signal handler that
// removes them. This is the process's one piece of shared state: a handler
// can reach nothing else. A slot's path is written while the signals are
// blocked and only then marked in use, so the handler reads whole paths.
struct TemporarySlot {
    std::atomic<bool> in_use{false};
    char path[PATH_MAX];
};
constexpr size_t TEMPORARY_SLOTS = 8;
TemporarySlot temporary_slots[TEMPORARY_SLOTS];
constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Blocks the signals whose handler removes temporary files while it lives.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : CLEANUP_SIGNALS) sigaddset(&held, signal);
        ::sigprocmask(SIG_BLOCK, &held, &old_);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t old_;
};

// The slot now holding `path`, or none when all are taken or the path is too long.
int hold_temporary(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (text.size() >= PATH_MAX) return -1;
    for (size_t i = 0; i < TEMPORARY_SLOTS; ++i) {
        TemporarySlot& slot = temporary_slots[i];
        if (slot.in_use.load(std::memory_order_relaxed)) continue;
        std::memcpy(slot.path, text.c_str(), text.size() + 1);
        slot.in_use.store(true, std::memory_order_release);
        return static_cast<int>(i);
    }
    return -1;
}

void release_temporary(int slot) {
    if (slot >= 0) temporary_slots[slot].in_use.store(false, std::memory_order_release);
}

// Only async-signal-safe calls: unlink, then the signal again with its
// default action (SA_RESETHAND restored it), which ends the process as the
// signal would have once the handler returns.
void remove_temporaries_and_end(int signal) {
    int saved = errno;
    for (auto& slot : temporary_slots) {
        if (slot.in_use.load(std::memory_order_acquire)) ::unlink(slot.path);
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

// The start of a temporary's name: ".«name».", «name» cut short so that a
// name near the length limit still has room.
std::string temporary_stem(const std::filesystem::path& path) { return path.filename().native().substr(0, 200); }

// Removes the temporary files left beside `path` by writes of it whose
// process no longer exists (killed with SIGKILL, or by a power cut).
void remove_stale_temporaries(const std::filesystem::path& path) {
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    DIR* listing = ::opendir(dir.c_str());
    if (listing == nullptr) return;
    const std::string stem = temporary_stem(path);
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(listing)) {
        auto owner = temporary_owner(entry->d_name, stem);
        if (!owner || *owner == self || *owner <= 0) continue;
        if (::kill(*owner, 0) == 0 || errno != ESRCH) continue;  // alive, perhaps another user's
        ::unlinkat(::dirfd(listing), entry->d_name, 0);
    }
    ::closedir(listing);
}

// A new file beside `path`, created exclusively: ".«name».«pid».«n».tmp".
// The mode is that of a plain new file (0644 less the umask). It is held in
// a slot for the signal handler from the moment it exists.
Result<std::tuple<int, std::filesystem::path, int>> create_temporary(const std::filesystem::path& path) {
    std::string prefix = "." + temporary_stem(path) + "." + std::to_string(::getpid()) + ".";
    for (unsigned attempt = 0;; ++attempt) {
        std::filesystem::path temporary = path;
        temporary.replace_filename(prefix + std::to_string(attempt) + ".tmp");
        int fd = -1, slot = -1;
        std::error_code error;
        {
            SignalsHeld held;
            fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
            if (fd >= 0) slot = hold_temporary(temporary);
            if (fd < 0) error = last_os_error();
        }
        if (fd >= 0) return std::tuple{fd, std::move(temporary), slot};
        if (error == std::errc::file_exists && attempt < 100) continue;
        return std::unexpected(io_error_at("could not write", path, error));
    }
}

// Removes the temporary file and frees its slot, signals held so that the
// handler never sees a slot whose file is gone and reused.
void remove_temporary(const std::filesystem::path& temporary, int slot) {
    SignalsHeld held;
    ::unlink(temporary.c_str());
    release_temporary(slot);
}

}  // namespace

void remove_temporary_files_on_signals() {
    for (int signal : CLEANUP_SIGNALS) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;  // ignored stays ignored
        struct sigaction action {};
        action.sa_handler = remove_temporaries_and_end;
        sigemptyset(&action.sa_mask);
        for (int other : CLEANUP_SIGNALS) sigaddset(&action.sa_mask, other);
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
    // The type is checked before anything is opened: opening a FIFO for
    // reading waits for a writer.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return fail(quote(path.native()) + " is not a regular file");
    }
    remove_stale_temporaries(path);
    FileReplacement replacement(std::move(path));
    // Opened without blocking, so that a FIFO put there after the check cannot hang the run.
    int fd = ::open(replacement.path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) {
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            replacement.old_fd_ = fd;
            replacement.old_size_ = static_cast<uint64_t>(st.st_size);
        } else {
            ::close(fd);
        }
    }
    if (replacement.old_fd_ < 0) TRY_VOID(replacement.diverge());
    return replacement;
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : path_(std::move(other.path_)),
      old_fd_(std::exchange(other.old_fd_, -1)),
      old_size_(other.old_size_),
      matched_(other.matched_),
      new_fd_(std::exchange(other.new_fd_, -1)),
      temporary_(std::move(other.temporary_)),
      slot_(std::exchange(other.slot_, -1)),
      scratch_(std::move(other.scratch_)) {}

FileReplacement::~FileReplacement() {
    if (old_fd_ >= 0) ::close(old_fd_);
    if (new_fd_ >= 0) {
        ::close(new_fd_);
        remove_temporary(temporary_, slot_);
    }
}

Result<> FileReplacement::diverge() {
    auto [fd, temporary, slot] = TRY(create_temporary(path_));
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
    if (!error && ::rename(temporary_.c_str(), path_.c_str()) != 0) error = last_os_error();
    if (error) {
        remove_temporary(temporary_, std::exchange(slot_, -1));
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

Result<> DiskOutput::write(std::string_view piece) { return file_->write(piece); }

Result<> DiskOutput::finish() {
    auto finished = file_->finish();
    file_.reset();
    return finished;
}

}  // namespace tolvane
