// Runs the schema compiler and hands its output to the code generation command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "tolvane/code_generation_command.h"
#include "tolvane/error.h"

namespace tolvane {

// A child process to be started: program, arguments and environment changes.
struct ChildCommand {
    std::filesystem::path program;
    std::vector<std::string> args;
    std::vector<std::string> removed_env;  // variables taken out of the inherited environment
    bool pipe_stdout = false;              // else inherited
};

class CompilerCommand {
  public:
    CompilerCommand() = default;

    CompilerCommand& file(std::filesystem::path path);
    CompilerCommand& src_prefix(std::filesystem::path path);
    CompilerCommand& import_path(std::filesystem::path path);
    CompilerCommand& no_standard_import(bool flag);
    CompilerCommand& executable_path(std::filesystem::path path);
    CompilerCommand& output_path(std::filesystem::path path);
    CompilerCommand& default_parent_module(std::vector<std::string> segments);
    CompilerCommand& raw_code_generator_request_path(std::filesystem::path path);
    CompilerCommand& crates_provide_map(std::map<uint64_t, std::string> map);

    // Probes the compiler, checks the inputs, runs `capnp compile -o -` and
    // generates from its output.
    Result<> run() const;
    // The same, also telling which files were written and which schema
    // files the compile read (see schema_search for finding them).
    Result<GenerationReport> run_reporting() const;

    // Where the compiler looks for schema files with these options.
    SchemaSearch schema_search() const;

    // A child command for the configured compiler, with no arguments yet.
    ChildCommand new_command_for_compiler() const;

  private:
    std::vector<std::filesystem::path> files_;
    std::vector<std::filesystem::path> src_prefixes_;
    std::vector<std::filesystem::path> import_paths_;
    bool no_standard_import_ = false;
    std::optional<std::filesystem::path> executable_path_;
    std::optional<std::filesystem::path> output_path_;
    std::vector<std::string> default_parent_module_;
    std::optional<std::filesystem::path> raw_code_generator_request_path_;
    std::map<uint64_t, std::string> crates_provide_map_;
};

// Starts `command` with its standard output piped into `generation`, then
// waits for it and checks its exit status.
Result<> run_command(ChildCommand command, const CodeGenerationCommand& generation);
Result<GenerationReport> run_command_reporting(ChildCommand command, const CodeGenerationCommand& generation);

}  // namespace tolvane
