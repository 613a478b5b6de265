#include "drivers/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

#include "model/naming.h"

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

// A new file beside `path`, created exclusively: ".«name».«pid».«n».tmp",
// with «name» cut short so that a name near the length limit still has room.
// The mode is that of a plain new file (0644 less the umask).
Result<std::pair<int, std::filesystem::path>> create_temporary(const std::filesystem::path& path) {
    std::string name = path.filename().native().substr(0, 200);
    std::string prefix = "." + name + "." + std::to_string(::getpid()) + ".";
    for (unsigned attempt = 0;; ++attempt) {
        std::filesystem::path temporary = path;
        temporary.replace_filename(prefix + std::to_string(attempt) + ".tmp");
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) return std::pair{fd, std::move(temporary)};
        std::error_code error = last_os_error();
        if (error == std::errc::file_exists && attempt < 100) continue;
        std::string line = "could not open file " + quote(path.native()) + " for writing: " + error.message() + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        return std::unexpected(io_error_at("could not write", path, error));
    }
}

}  // namespace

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

Result<FileReplacement> FileReplacement::open(std::filesystem::path path) {
    // The type is checked before anything is opened: opening a FIFO for
    // reading waits for a writer.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return fail(quote(path.native()) + " is not a regular file");
    }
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
      scratch_(std::move(other.scratch_)) {}

FileReplacement::~FileReplacement() {
    if (old_fd_ >= 0) ::close(old_fd_);
    if (new_fd_ >= 0) {
        ::close(new_fd_);
        ::unlink(temporary_.c_str());
    }
}

Result<> FileReplacement::diverge() {
    auto [fd, temporary] = TRY(create_temporary(path_));
    new_fd_ = fd;
    temporary_ = std::move(temporary);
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
        ::unlink(temporary_.c_str());
        return std::unexpected(io_error_at("could not write", path_, error));
    }
    return {};
}

Result<> replace_file(const std::filesystem::path& path, const FormattedText& text) {
    auto replacement = TRY(FileReplacement::open(path));
    std::string chunk;
    Result<> written;
    text.write_to(chunk, 0, [&](std::string& full) {
        if (written) written = replacement.write(full);
        full.clear();
    });
    if (chunk.empty() && text.empty()) chunk.push_back('\n');  // no lines at all: one newline
    TRY_VOID(written);
    TRY_VOID(replacement.write(chunk));
    return replacement.finish();
}

Result<> replace_file(const std::filesystem::path& path, std::string_view bytes) {
    auto replacement = TRY(FileReplacement::open(path));
    TRY_VOID(replacement.write(bytes));
    return replacement.finish();
}

}  // namespace tolvane
