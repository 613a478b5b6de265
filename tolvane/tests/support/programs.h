// For tests of the programs and the generation command: shell commands with
// captured output, small executable scripts, environment changes that are
// undone when the test ends, hand-built requests and the header every
// generated module starts with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::testing {

struct ProcessResult {
    int exit_code = -1;  // -1 when the shell did not exit normally
    std::string out;
    std::string err;
};

// Runs `command` with /bin/sh, standard input from /dev/null unless the
// command redirects it; returns its exit code and what it printed.
ProcessResult run_shell(const std::string& command);

// 'text' for the shell, with embedded single quotes handled.
std::string shell_quote(std::string_view text);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);
// Writes an executable /bin/sh script with `body` after the "#!" line.
std::filesystem::path write_script(const std::filesystem::path& path, std::string_view body);

// Number of file descriptors this process has open.
size_t open_descriptor_count();

// Sets or removes an environment variable for the life of the object, then
// puts the old value (or its absence) back.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// A request whose requested files are `files` (id, filename bytes), each with
// a file node of that id unless the id is listed in `missing_nodes`. It has no
// compiler version. The filename bytes need not be valid UTF-8.
std::string hand_built_request(const std::vector<std::pair<uint64_t, std::string>>& files,
                               const std::vector<uint64_t>& missing_nodes = {});

// "«major».«minor».«micro»" of the request's compiler version.
std::string compiler_version_of(std::string_view request_bytes);

// The whole text generated for a schema file without declarations.
std::string header_only_module(std::string_view filename, std::string_view version);

}  // namespace tolvane::testing
