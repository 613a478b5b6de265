#include "tolvane/code_generation_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <kj/io.h>

#include <algorithm>

#include "codegen/context.h"
#include "codegen/formatted_text.h"
#include "codegen/naming.h"
#include "codegen/node.h"
#include "request.h"
#include "tolvane/compiler_command.h"

namespace tolvane {

CodeGenerationCommand& CodeGenerationCommand::output_directory(std::filesystem::path dir) {
    output_directory_ = std::move(dir);
    return *this;
}
CodeGenerationCommand& CodeGenerationCommand::default_parent_module(std::vector<std::string> segments) {
    default_parent_module_ = std::move(segments);
    return *this;
}
CodeGenerationCommand& CodeGenerationCommand::crates_provide_map(std::map<uint64_t, std::string> map) {
    crates_provide_map_ = std::move(map);
    return *this;
}
CodeGenerationCommand& CodeGenerationCommand::raw_code_generator_request_path(std::filesystem::path path) {
    raw_code_generator_request_path_ = std::move(path);
    return *this;
}

namespace {

std::error_code last_os_error() { return std::error_code(errno, std::generic_category()); }

// True when the file at `path` holds exactly the flattened `text`. The file
// is read alongside the text as it streams out, one piece at a time.
bool holds_exactly(const std::filesystem::path& path, const FormattedText& text) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    size_t compared = 0;
    std::string existing;
    text.stream([&](std::string_view piece) {
        if (!same) return;
        existing.resize(piece.size());
        size_t have = 0;
        while (have < piece.size()) {
            ssize_t n = ::read(fd, existing.data() + have, piece.size() - have);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            have += static_cast<size_t>(n);
        }
        same = have == piece.size() && existing == piece;
        compared += have;
    });
    same = same && compared == static_cast<size_t>(st.st_size);
    ::close(fd);
    return same;
}

Result<> write_all(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(convert_io_err(last_os_error()));
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return {};
}

// Creates or truncates `path`; on failure prints the stderr line when asked.
Result<int> create_file(const std::filesystem::path& path, bool report) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) return fd;
    std::error_code error = last_os_error();
    if (report) {
        std::string line = "could not open file " + quote(path.native()) + " for writing: " + error.message() + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    return std::unexpected(convert_io_err(error));
}

Result<> close_after(int fd, Result<> written) {
    if (::close(fd) != 0 && written) return std::unexpected(convert_io_err(last_os_error()));
    return written;
}

// Writes `bytes` to a new or truncated file.
Result<> write_file(const std::filesystem::path& path, std::string_view bytes) {
    int fd = TRY(create_file(path, false));
    return close_after(fd, write_all(fd, bytes.data(), bytes.size()));
}

// Writes the flattened `text` to a new or truncated file as it streams out.
Result<> write_file(const std::filesystem::path& path, const FormattedText& text) {
    int fd = TRY(create_file(path, true));
    Result<> written;
    text.stream([&](std::string_view piece) {
        if (written) written = write_all(fd, piece.data(), piece.size());
    });
    return close_after(fd, std::move(written));
}

// "0.9.2", or "<unknown>" when the version cannot be read.
std::string version_text(schema::CodeGeneratorRequest::Reader request) {
    auto version = guarded([&]() -> Result<std::string> {
        auto version = request.getCapnpVersion();
        return std::to_string(version.getMajor()) + "." + std::to_string(version.getMinor()) + "." +
               std::to_string(version.getMicro());
    });
    return version ? *version : "<unknown>";
}

class FdInput final : public kj::InputStream {
  public:
    explicit FdInput(int fd) : fd_(fd) {}
    size_t tryRead(void* buffer, size_t min_bytes, size_t max_bytes) override {
        char* pos = static_cast<char*>(buffer);
        size_t total = 0;
        while (total < min_bytes) {
            ssize_t n = ::read(fd_, pos + total, max_bytes - total);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) KJ_FAIL_SYSCALL("read()", errno);
            if (n == 0) break;
            total += static_cast<size_t>(n);
        }
        return total;
    }

  private:
    int fd_;
};

}  // namespace

Result<> CodeGenerationCommand::run_fd(int fd) const {
    FdInput input(fd);
    return run(input);
}

Result<> CodeGenerationCommand::run(kj::InputStream& input) const {
    auto message = TRY(RequestMessage::read(input));
    return guarded([&]() -> Result<> {
        auto request = message->root();
        const GeneratorContext ctx = TRY(GeneratorContext::new_from_code_generation_command(*this, request));

        for (auto file : request.getRequestedFiles()) {
            std::string_view filename = TRY(read_text(file.getFilename()));
            std::filesystem::path path = output_directory_ / std::filesystem::path(std::string(filename));
            if (path.has_parent_path()) {
                std::error_code error;
                std::filesystem::create_directories(path.parent_path(), error);
                if (error) return std::unexpected(convert_io_err(error));
            }
            std::string root_name = TRY(path_to_stem_string(path));
            std::replace(root_name.begin(), root_name.end(), '-', '_');
            path.replace_filename(root_name + "_capnp.rs");

            FormattedText node_text = TRY(generate_node(ctx, file.getId(), root_name));
            TextList header;
            header.push_back(line("// @generated by the tolvane-rust plugin to the Cap'n Proto schema compiler."));
            header.push_back(line("// DO NOT EDIT."));
            header.push_back(line(fill("// source: «filename»", {{"filename", filename}})));
            header.push_back(line(fill("// capnp binary version: «version»", {{"version", version_text(request)}})));
            header.push_back(line("// tolvane crate version: 0.26.0"));
            header.push_back(blank());
            header.push_back(std::move(node_text));
            const FormattedText text(std::move(header));

            // The text streams out of the tree twice at most (compare, then
            // write) and never exists whole; the tree goes with this iteration.
            if (holds_exactly(path, text)) continue;
            TRY_VOID(write_file(path, text));
        }

        if (raw_code_generator_request_path_) {
            auto bytes = message->framed_bytes();
            TRY_VOID(write_file(*raw_code_generator_request_path_,
                                std::string_view(reinterpret_cast<const char*>(bytes.begin()), bytes.size())));
        }
        return {};
    });
}

}  // namespace tolvane
