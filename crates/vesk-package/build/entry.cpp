// The build step of vesk-package: tells Cargo which schemas to watch, then
// compiles them into Rust modules in OUT_DIR, then tells Cargo to watch every
// further schema file the compile read (the imported ones). Cargo runs it
// with the package directory as working directory.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "tolvane/code_generation_command.h"
#include "tolvane/compiler_command.h"
#include "tolvane/schema_files.h"

namespace {

void abort_build(const std::string& reason) {
    std::string text = "compile application.capnp: " + reason + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    std::exit(EXIT_FAILURE);
}

}  // namespace

int main() {
    // A file-size limit then fails the write with an error record instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    tolvane::remove_temporary_files_on_signals();
    const std::filesystem::path watched[] = {"../../schemas/application.capnp", "../../schemas/profile.capnp"};
    for (const auto& path : watched) std::fputs(("cargo:rerun-if-changed=" + path.native() + "\n").c_str(), stdout);
    std::fflush(stdout);

    try {
        tolvane::CompilerCommand command;
        command.src_prefix("../../schemas")
            .file("../../schemas/application.capnp")
            .file("../../schemas/profile.capnp");
        auto report = command.run_reporting();
        if (!report) abort_build(report.error().display());
        for (const auto& path : tolvane::schema_file_paths(report->schema_files, command.schema_search())) {
            if (path == watched[0] || path == watched[1]) continue;
            std::fputs(("cargo:rerun-if-changed=" + path.native() + "\n").c_str(), stdout);
        }
        std::fflush(stdout);
    } catch (const tolvane::Panic& panic) {
        abort_build(std::string("the generator stopped on an inconsistent request: ") + panic.what());
    } catch (const std::exception& error) {
        abort_build(std::string("unexpected failure: ") + error.what());
    } catch (...) {
        abort_build("unexpected failure of an unknown kind");
    }
    return EXIT_SUCCESS;
}
