// The generator as a plugin of the schema compiler, installed as
// capnpc-tolvane:
//
//   capnp compile -o tolvane:OUTDIR file.capnp
//   capnp compile -o - file.capnp | tolvane-plugin --output OUTDIR
//
// The request comes on standard input; one «root»_capnp.rs is written per
// requested file.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tolvane/code_generation_command.h"
#include "tolvane/depfile.h"
#include "tolvane/error.h"
#include "tolvane/schema_files.h"

namespace {

// The usage text; every {program} stands for the name the program was run by.
constexpr std::string_view USAGE = R"(Usage: {program} [OPTIONS] < REQUEST

Reads a CodeGeneratorRequest from standard input and writes one Rust module
file per requested schema file (dir/name.capnp gives dir/name_capnp.rs).
Installed as capnpc-tolvane, the schema compiler runs it for
`capnp compile -o tolvane:DIR`.

Options:
  --output DIR               directory for the generated files (default: .)
                               --output src/generated
  --parent-module A::B       module path the generated modules sit under
                               --parent-module generated::schemas
  --crate-provides CRATE=ID  the schema file with node id ID comes from crate
                             CRATE, whose module paths generated code uses;
                             may be repeated
                               --crate-provides base_schemas=0xa93fc509624c72d9
  --raw-request PATH         also store the request as received in PATH
                               --raw-request request.bin
  --module-list FILE         also write FILE, one line per generated file:
                             its module path, a tab, its path below the
                             output directory
                               --module-list modules.txt
  --depfile FILE             also write a make-format rule to FILE naming
                             every generated file and every schema file the
                             request was made from
                               --depfile schemas.d
  --src-prefix DIR           for --depfile: a --src-prefix given to capnp;
                             may be repeated
                               --src-prefix schemas
  --import-path DIR          for --depfile: an --import-path given to capnp;
                             may be repeated
                               --import-path /opt/schemas/include
  --no-standard-import       for --depfile: capnp was given
                             --no-standard-import
  --doc-comments             write the schema's doc comments as /// comments
                             before what they document
  --version                  print the version and exit
  --help                     print this text and exit

Example:
  capnp compile -o - --src-prefix=schemas schemas/app.capnp |
    {program} --output out --depfile out/app.d --src-prefix schemas
)";

constexpr std::string_view VERSION_LINE = "{program} version " TOLVANE_VERSION "\n";

// The name the program was run by (capnpc-tolvane or tolvane-plugin): the
// last component of argv[0].
std::string program_name(int argc, char** argv) {
    std::string_view path = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    std::string_view name = path.substr(path.find_last_of('/') + 1);
    return name.empty() ? "tolvane-plugin" : std::string(name);
}

// `text` with every {program} replaced by `program`.
std::string naming(std::string_view text, std::string_view program) {
    constexpr std::string_view MARK = "{program}";
    std::string out;
    for (size_t at; (at = text.find(MARK)) != std::string_view::npos; text.remove_prefix(at + MARK.size())) {
        out.append(text.substr(0, at));
        out.append(program);
    }
    out.append(text);
    return out;
}

struct Options {
    std::filesystem::path output = ".";
    std::vector<std::string> parent_module;
    std::map<uint64_t, std::string> crates_provide;
    std::optional<std::filesystem::path> raw_request;
    std::optional<std::filesystem::path> module_list;
    std::optional<std::filesystem::path> depfile;
    tolvane::SchemaSearch search;
    bool doc_comments = false;
    bool help = false;
    bool version = false;
};

// "crate_name=0xabc" -> (0xabc, crate_name).
tolvane::Result<std::pair<uint64_t, std::string>> crate_entry(std::string_view text) {
    size_t equals = text.find('=');
    auto bad = [&] {
        return tolvane::fail("--crate-provides expects CRATE=0xID, got `" + std::string(text) + "`");
    };
    if (equals == std::string_view::npos || equals == 0) return bad();
    std::string_view id_text = text.substr(equals + 1);
    if (!id_text.starts_with("0x") && !id_text.starts_with("0X")) return bad();
    id_text.remove_prefix(2);
    uint64_t id = 0;
    auto [end, ec] = std::from_chars(id_text.data(), id_text.data() + id_text.size(), id, 16);
    if (id_text.empty() || ec != std::errc() || end != id_text.data() + id_text.size()) return bad();
    return std::pair{id, std::string(text.substr(0, equals))};
}

tolvane::Result<Options> parse_options(int argc, char** argv, std::string_view program) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "--version" || arg == "--no-standard-import" || arg == "--doc-comments") {
            if (arg == "--help") options.help = true;
            if (arg == "--version") options.version = true;
            if (arg == "--no-standard-import") options.search.standard_import = false;
            if (arg == "--doc-comments") options.doc_comments = true;
            continue;
        }
        // Every other option takes a value, as the next argument or after '='.
        std::string_view name = arg;
        std::optional<std::string_view> value;
        if (size_t equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        if (name != "--output" && name != "--parent-module" && name != "--crate-provides" && name != "--raw-request" &&
            name != "--module-list" && name != "--depfile" && name != "--src-prefix" && name != "--import-path") {
            return tolvane::fail("unknown argument `" + std::string(arg) + "` (see " + std::string(program) + " --help)");
        }
        if (!value) {
            if (i + 1 >= argc) return tolvane::fail("option " + std::string(name) + " needs a value");
            value = argv[++i];
        }
        if (name == "--output") {
            options.output = std::string(*value);
        } else if (name == "--parent-module") {
            options.parent_module = TRY(tolvane::parse_module_path(*value));
        } else if (name == "--crate-provides") {
            auto [id, crate] = TRY(crate_entry(*value));
            options.crates_provide[id] = std::move(crate);
        } else if (name == "--raw-request") {
            options.raw_request = std::string(*value);
        } else if (name == "--module-list") {
            options.module_list = std::string(*value);
        } else if (name == "--depfile") {
            options.depfile = std::string(*value);
        } else if (name == "--src-prefix") {
            options.search.src_prefixes.emplace_back(std::string(*value));
        } else {
            options.search.import_paths.emplace_back(std::string(*value));
        }
    }
    return options;
}

// One line on standard error that build tools pass on ("warning: " starts it).
// Line breaks in the text (from a file name) become blanks.
void warn(const std::string& text) {
    std::string line = "warning: " + text;
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

tolvane::Result<> run(const Options& options) {
    tolvane::CodeGenerationCommand command;
    command.output_directory(options.output)
        .default_parent_module(options.parent_module)
        .crates_provide_map(options.crates_provide)
        .doc_comments(options.doc_comments);
    if (options.raw_request) command.raw_code_generator_request_path(*options.raw_request);
    if (options.module_list) command.module_list_path(*options.module_list);
    auto report = TRY(command.run_fd_reporting(STDIN_FILENO));
    for (const auto& text : report.warnings) warn(text);
    if (!options.depfile) return {};
    try {
        auto schema_files = tolvane::find_schema_files(report.schema_files, options.search);
        for (const auto& text : schema_files.warnings) warn(text);
        std::vector<std::filesystem::path> other_outputs;
        if (options.raw_request) other_outputs.push_back(*options.raw_request);
        if (options.module_list) other_outputs.push_back(*options.module_list);
        return tolvane::write_dependency_file(*options.depfile, report.output_files, schema_files.paths,
                                              other_outputs);
    } catch (const std::bad_alloc&) {
        return tolvane::fail("out of memory writing the dependency file of " +
                             std::to_string(report.output_files.size()) + " generated files");
    }
}

int fail_with(const std::string& text) {
    std::string out = text + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
    return EXIT_FAILURE;
}

// A run allocates and frees texts of up to some megabytes all along. By
// default the allocator hands the top of the heap back to the system at a
// free and maps each large block afresh, so the same pages fault in again and
// again (59,000 page faults at 1,000 structs, 5,500 without): freed memory is
// kept for the next text instead. Peak memory stays what the largest moment
// needs; the process ends when the run does.
void keep_freed_memory() {
    constexpr int LARGE = 32 << 20;  // the most the allocator accepts as mapping threshold
    mallopt(M_MMAP_THRESHOLD, LARGE);
    mallopt(M_TRIM_THRESHOLD, LARGE * 8);
}

}  // namespace

int main(int argc, char** argv) {
    keep_freed_memory();
    // A file-size limit then fails the write with an error record instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    tolvane::remove_temporary_files_on_signals();
    const std::string program = program_name(argc, argv);
    try {
        auto options = parse_options(argc, argv, program);
        if (!options) return fail_with(options.error().display());
        if (options->help || options->version) {
            std::string text = naming(options->help ? USAGE : VERSION_LINE, program);
            std::fwrite(text.data(), 1, text.size(), stdout);
            return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
        }
        auto result = run(*options);
        if (!result) return fail_with(result.error().display());
        return EXIT_SUCCESS;
    } catch (const std::bad_alloc&) {  // reading the options: the steps of a run say what they were doing
        return fail_with(program + ": out of memory");
    } catch (const tolvane::Panic& panic) {
        return fail_with(program + ": inconsistent request: " + panic.what());
    } catch (const std::exception& error) {
        return fail_with(program + ": unexpected failure: " + error.what());
    } catch (...) {
        return fail_with(program + ": unexpected failure of an unknown kind");
    }
}
