// Turns one CodeGeneratorRequest into generated Rust source files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolvane/error.h"
#include "tolvane/schema_files.h"

namespace kj {
class InputStream;
}

namespace tolvane {

// A module path given as text, "a::b" -> [a, b] ("" -> []), for
// default_parent_module: every segment must be an identifier, and the error
// names the path and the segment that is not.
Result<std::vector<std::string>> parse_module_path(std::string_view path);

// For programs that write modules: on every signal whose default action
// ends the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM,
// SIGUSR1, …; those that still have that action when it is called, not
// those ignored or handled elsewhere) the temporary file of a write in
// progress is removed before the signal ends the process as it would have.
// Call it once, early in main.
void remove_temporary_files_on_signals();

class CodeGenerationCommand {
  public:
    CodeGenerationCommand() = default;

    CodeGenerationCommand& output_directory(std::filesystem::path dir);
    // Each segment must be an identifier; run() refuses others with an error record.
    CodeGenerationCommand& default_parent_module(std::vector<std::string> segments);
    CodeGenerationCommand& crates_provide_map(std::map<uint64_t, std::string> map);
    // Also stores the request as received at `path`, first, before anything
    // can refuse it (a refused or inconsistent request is reported with it).
    CodeGenerationCommand& raw_code_generator_request_path(std::filesystem::path path);
    // Also writes a list of the generated files to `path`, one line each:
    // the module path the generated code gives the file
    // (crate::a::b::name_capnp), a tab, and the file's path below the output
    // directory. Build tools declare the modules from it.
    CodeGenerationCommand& module_list_path(std::filesystem::path path);
    // Writes the schema's doc comments as `///` comments (off by default).
    CodeGenerationCommand& doc_comments(bool on);

    // Reads one request message from `input`, stores the raw request when
    // asked to, then writes one file per requested schema file and the
    // module list when asked for. Neither the raw request nor the module
    // list may be one of the modules (or each other): such a run is refused
    // before anything is written.
    Result<> run(kj::InputStream& input) const;
    // The same, reading from a file descriptor.
    Result<> run_fd(int fd) const;
    // Both, also telling which files were written and which schema files
    // the request was made from.
    Result<GenerationReport> run_reporting(kj::InputStream& input) const;
    Result<GenerationReport> run_fd_reporting(int fd) const;

    const std::filesystem::path& get_output_directory() const { return output_directory_; }
    const std::vector<std::string>& get_default_parent_module() const { return default_parent_module_; }
    const std::optional<std::filesystem::path>& get_raw_code_generator_request_path() const {
        return raw_code_generator_request_path_;
    }
    const std::optional<std::filesystem::path>& get_module_list_path() const { return module_list_path_; }
    const std::string& get_runtime_root() const { return runtime_root_; }
    const std::map<uint64_t, std::string>& get_crates_provide_map() const { return crates_provide_map_; }
    bool get_doc_comments() const { return doc_comments_; }

  private:
    std::filesystem::path output_directory_;
    std::vector<std::string> default_parent_module_;
    std::optional<std::filesystem::path> raw_code_generator_request_path_;
    std::optional<std::filesystem::path> module_list_path_;
    std::string runtime_root_ = "::capnp";
    std::map<uint64_t, std::string> crates_provide_map_;
    bool doc_comments_ = false;
};

}  // namespace tolvane
