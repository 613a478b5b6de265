#include "codegen/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "codegen/naming.h"
#include "tolvane/compiler_command.h"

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

// True when the regular file at `path` holds exactly the streamed pieces. The
// file is read alongside the text, one piece at a time. It is opened without
// blocking, so a FIFO put there after the type check cannot hang the run.
template <class Stream>
bool holds_exactly(const std::filesystem::path& path, Stream&& stream) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    size_t compared = 0;
    std::string existing;
    stream([&](std::string_view piece) {
        if (!same) return;
        existing.resize(piece.size());
        size_t have = read_up_to(fd, existing.data(), piece.size());
        same = have == piece.size() && existing == piece;
        compared += have;
    });
    same = same && compared == static_cast<size_t>(st.st_size);
    ::close(fd);
    return same;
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

template <class Stream>
Result<> replace_with(const std::filesystem::path& path, Stream&& stream) {
    // The type is checked before anything is opened: opening a FIFO for
    // reading waits for a writer.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return fail(quote(path.native()) + " is not a regular file");
    }
    if (holds_exactly(path, stream)) return {};

    auto [fd, temporary] = TRY(create_temporary(path));
    std::error_code error;
    stream([&](std::string_view piece) {
        if (!error) error = write_all(fd, piece);
    });
    if (::close(fd) != 0 && !error) error = last_os_error();
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = last_os_error();
    if (error) {
        ::unlink(temporary.c_str());
        return std::unexpected(io_error_at("could not write", path, error));
    }
    return {};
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

Result<> replace_file(const std::filesystem::path& path, const FormattedText& text) {
    return replace_with(path, [&](auto&& sink) { text.stream(sink); });
}

Result<> replace_file(const std::filesystem::path& path, std::string_view bytes) {
    return replace_with(path, [&](auto&& sink) { sink(bytes); });
}

}  // namespace tolvane
