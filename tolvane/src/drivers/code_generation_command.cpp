#include "tolvane/code_generation_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <kj/io.h>

#include <algorithm>
#include <new>
#include <set>

#include "model/context.h"
#include "base/formatted_text.h"
#include "model/naming.h"
#include "emit/interfaces.h"
#include "emit/file.h"
#include "emit/references.h"
#include "drivers/generation.h"
#include "drivers/output_file.h"
#include "request/request.h"
#include "request/request_checks.h"
#include "request/request_files.h"
#include "types/literals.h"

namespace tolvane {

Result<std::vector<std::string>> parse_module_path(std::string_view path) { return module_path_segments(path); }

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
CodeGenerationCommand& CodeGenerationCommand::module_list_path(std::filesystem::path path) {
    module_list_path_ = std::move(path);
    return *this;
}

CodeGenerationCommand& CodeGenerationCommand::doc_comments(bool on) {
    doc_comments_ = on;
    return *this;
}

namespace {

// A schema file whose module generated code may name but that this run does
// not write and no crate provides: its module path and how the warning names it.
struct MissingModule {
    uint64_t id;
    std::string path;  // crate::common_capnp
    std::string name;  // the file's name as the compiler gives it
};

std::vector<MissingModule> missing_modules(const GeneratorContext& ctx,
                                           const std::map<uint64_t, std::string>& crates_provide) {
    std::set<uint64_t> requested;
    for (auto file : ctx.request.getRequestedFiles()) requested.insert(file.getId());
    std::vector<MissingModule> missing;
    for (auto node : ctx.request.getNodes()) {
        uint64_t id = node.getId();
        if (!node.isFile() || requested.contains(id) || crates_provide.contains(id)) continue;
        // A file of annotations alone (rust.capnp, c++.capnp) has nothing
        // generated code could name: reading its annotations needs no module.
        // Nor has capnp/stream.capnp, which the compiler loads for every
        // request: streaming methods are written without its StreamResult.
        const NodeModel& model = ctx.model(id);
        bool nameable = std::any_of(model.nested.begin(), model.nested.end(), [&](const NestedModel& nested) {
            auto found = ctx.node_map.find(nested.id);
            return found != ctx.node_map.end() && found->second.which() != schema::Node::ANNOTATION &&
                   nested.id != STREAM_RESULT_ID;
        });
        auto path = ctx.module_paths.find(id);
        if (!nameable || path == ctx.module_paths.end() || !model.display_name) continue;
        missing.push_back({id, path->second.qualified, std::string(*model.display_name)});
    }
    return missing;
}

// The warning for a generated file that names the module of `missing`.
std::string missing_module_warning(std::string_view filename, std::string_view import_name,
                                   const MissingModule& missing) {
    return fill(
        "`«file»` refers to «module», the module of `«import»`, which this run does not generate and no crate "
        "provides: generate `«import»` in the same run, or name the crate that provides it with "
        "--crate-provides CRATE=«id»"_t,
        {{"file", filename}, {"module", missing.path}, {"import", import_name}, {"id", "0x" + plain_hex(missing.id)}});
}

// The warnings for the modules of `missing` that the module of the requested
// file `file` (named `filename`) names.
Result<std::vector<std::string>> missing_module_warnings(const GeneratorContext& ctx,
                                                         schema::CodeGeneratorRequest::RequestedFile::Reader file,
                                                         std::string_view filename,
                                                         const std::vector<MissingModule>& missing) {
    std::vector<std::string> warnings;
    if (missing.empty()) return warnings;
    const std::set<uint64_t> named = TRY(files_named_by(ctx, file.getId()));
    for (const auto& module : missing) {
        if (!named.contains(module.id)) continue;
        std::string_view import_name = module.name;
        for (auto import : file.getImports()) {
            if (import.getId() == module.id) import_name = TRY(read_text(import.getName(), TextRole::FileName));
        }
        warnings.push_back(missing_module_warning(filename, import_name, module));
    }
    return warnings;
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

// Where a requested file's module goes below the output directory:
// «dir»/«stem»_capnp.rs beside the file's own folder, every "-" of the stem a
// "_".
struct OutputFile {
    std::filesystem::path below;
    std::string root_name;  // the stem so changed
};

Result<OutputFile> output_file(std::string_view filename) {
    OutputFile out{std::filesystem::path(std::string(filename)), ""};
    out.root_name = TRY(path_to_stem_string(out.below));
    std::replace(out.root_name.begin(), out.root_name.end(), '-', '_');
    out.below.replace_filename(out.root_name + "_capnp.rs");
    return out;
}

// Two requested files that would be written to one output file (a-b.capnp
// and a_b.capnp both give a_b_capnp.rs): the second would silently replace
// the first. Refused before anything is written, naming both files.
Result<> check_output_files(const std::filesystem::path& output_directory,
                            schema::CodeGeneratorRequest::Reader request) {
    std::map<std::filesystem::path, std::string_view> outputs;
    for (auto file : request.getRequestedFiles()) {
        std::string_view filename = TRY(read_text(file.getFilename(), TextRole::FileName));
        OutputFile out = TRY(output_file(filename));
        auto [other, added] = outputs.emplace(out.below.lexically_normal(), filename);
        if (added) continue;
        return fail(fill("«first» and «second» would both be written to «output»: rename one of them, or generate "
                         "them into separate output directories, one of them with $Rust.parentModule (or, when "
                         "another crate provides one of them, with --crate-provides naming that crate) so that "
                         "their modules differ too"_t,
                         {{"first", quote(std::min(other->second, filename))},
                          {"second", quote(std::max(other->second, filename))},
                          {"output", quote((output_directory / out.below).native())}}));
    }
    return {};
}

}  // namespace

Result<> CodeGenerationCommand::run_fd(int fd) const {
    FdInput input(fd);
    return run(input);
}

Result<> CodeGenerationCommand::run(kj::InputStream& input) const {
    TRY_VOID(run_reporting(input));
    return {};
}

Result<GenerationReport> CodeGenerationCommand::run_fd_reporting(int fd) const {
    FdInput input(fd);
    return run_reporting(input);
}

Result<GenerationReport> CodeGenerationCommand::run_reporting(kj::InputStream& input) const {
    DiskOutput disk;
    return generate_into(*this, input, disk);
}

namespace {

// The module list and the raw request are files of their own: one that is
// a module of the run (or the other one), links resolved, would silently
// replace it. Refused before anything is written. Requested names that are
// refused later give no module to compare.
Result<> check_side_files(const CodeGenerationCommand& command, const RequestMessage& message) {
    struct Side {
        const char* what;
        std::filesystem::path path;
        std::filesystem::path resolved;
    };
    std::vector<Side> sides;
    if (const auto& raw = command.get_raw_code_generator_request_path()) {
        sides.push_back({"the raw request", *raw, resolved_path(*raw)});
    }
    if (const auto& list = command.get_module_list_path()) {
        sides.push_back({"the module list", *list, resolved_path(*list)});
    }
    if (sides.empty()) return {};
    auto refuse = [](const Side& side, const std::filesystem::path& output) {
        return fail(fill("cannot write «what» `«path»`: it is the output file `«output»`"_t,
                         {{"what", side.what}, {"path", side.path.native()}, {"output", output.native()}}));
    };
    if (sides.size() == 2 && sides[0].resolved == sides[1].resolved) return refuse(sides[0], sides[1].path);
    auto reader = message.new_reader();
    for (auto file : reader->getRoot<schema::CodeGeneratorRequest>().getRequestedFiles()) {
        auto filename = read_text(file.getFilename(), TextRole::FileName);
        if (!filename || !check_requested_file_name(*filename)) continue;
        auto below = output_file(*filename);
        if (!below) continue;
        const std::filesystem::path module = command.get_output_directory() / below->below;
        for (const auto& side : sides) {
            // Only a file of the same name can be the same file: the rest
            // are not resolved on disk.
            if (module.filename() != side.resolved.filename() && module.filename() != side.path.filename()) continue;
            if (resolved_path(module) == side.resolved) return refuse(side, module);
        }
    }
    return {};
}

// Every check made before anything is written, through a reader of its own
// so that the checks cost generation no traversal budget; returns the
// schema files of the request.
Result<RequestFiles> check_request(const CodeGenerationCommand& command, const RequestMessage& message) {
    auto checking = message.new_reader();
    auto checked = checking->getRoot<schema::CodeGeneratorRequest>();
    TRY_VOID(check_requested_files(checked));
    for (auto file : checked.getRequestedFiles()) {
        TRY_VOID(check_requested_file_name(TRY(read_text(file.getFilename(), TextRole::FileName))));
    }
    TRY_VOID(check_output_files(command.get_output_directory(), checked));
    TRY_VOID(check_nodes(checked));
    return request_files(checked);
}

// Writes `text` to the file `out` has open, a piece at a time.
Result<> write_text(const FormattedText& text, OutputSink& out) {
    std::string chunk;
    TRY_VOID(text.write_to(chunk, 0, [&](std::string& piece) -> Result<> {
        TRY_VOID(out.write(piece));
        piece.clear();
        return {};
    }));
    return out.write(chunk);
}

Result<> write_file(OutputSink& out, const std::filesystem::path& path, std::string_view bytes) {
    TRY_VOID(out.open_file(path));
    TRY_VOID(out.write(bytes));
    return out.finish();
}

// One line per generated file: its module path, a tab, its path below the
// output directory (names hold no control characters).
std::string module_list(const CodeGenerationCommand& command, const GenerationReport& report) {
    std::string list;
    for (size_t i = 0; i < report.output_files.size(); ++i) {
        list += report.output_modules[i];
        list += '\t';
        list += report.output_files[i].lexically_relative(command.get_output_directory()).generic_string();
        list += '\n';
    }
    return list;
}

// The modules of the request in `message`, one file at a time (only one
// declaration's text is held at once), then the module list when the
// command asks for it. `generating` names the requested
// file whose module is being made, for the message when memory runs out.
Result<GenerationReport> generate_from(const CodeGenerationCommand& command, const RequestMessage& message,
                                       OutputSink& out, std::string_view& generating) {
    return guarded([&]() -> Result<GenerationReport> {
        GenerationReport report;
        report.schema_files = TRY(check_request(command, message));
        auto copying = message.new_reader();
        const GeneratorContext ctx = TRY(GeneratorContext::build(
            message.root(), command.get_default_parent_module(), command.get_crates_provide_map(),
            command.get_runtime_root(), copying->getRoot<schema::CodeGeneratorRequest>(),
            command.get_doc_comments()));
        const std::vector<MissingModule> missing = missing_modules(ctx, command.get_crates_provide_map());
        for (auto file : ctx.request.getRequestedFiles()) {
            std::string_view filename = TRY(read_text(file.getFilename(), TextRole::FileName));
            generating = filename;
            auto [below, root_name] = TRY(output_file(filename));
            const FormattedText text = TRY(generate_file(ctx, file.getId(), filename, root_name));
            report.output_files.push_back(command.get_output_directory() / below);
            report.output_modules.push_back(ctx.get_qualified_module(file.getId()));
            TRY_VOID(out.open_module(command.get_output_directory(), below));
            TRY_VOID(write_text(text, out));
            TRY_VOID(out.finish());
            for (auto& warning : TRY(missing_module_warnings(ctx, file, filename, missing))) {
                report.warnings.push_back(std::move(warning));
            }
        }
        if (const auto& path = command.get_module_list_path()) {
            TRY_VOID(write_file(out, *path, module_list(command, report)));
        }
        return report;
    });
}

}  // namespace

Result<GenerationReport> generate_into(const CodeGenerationCommand& command, kj::InputStream& input,
                                       OutputSink& out) {
    auto message = TRY(RequestMessage::read(input));
    TRY_VOID(guarded([&] { return check_side_files(command, *message); }));
    // The raw request is stored before anything else can refuse the request
    // or find it inconsistent: it is how such a request is reported.
    if (const auto& raw = command.get_raw_code_generator_request_path()) {
        auto bytes = message->framed_bytes();
        TRY_VOID(out.make_output_directory(command.get_output_directory()));
        TRY_VOID(write_file(out, *raw, {reinterpret_cast<const char*>(bytes.begin()), bytes.size()}));
    }
    std::string_view generating;
    try {
        return generate_from(command, *message, out, generating);
    } catch (const std::bad_alloc&) {
        std::string what =
            generating.empty() ? "reading the schema nodes" : "generating the module of " + quote(generating);
        return fail("out of memory " + what + " from a request of " + std::to_string(message->framed_bytes().size()) +
                    " bytes");
    }
}

}  // namespace tolvane
