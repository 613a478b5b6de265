// The build step of vesk-package: tells Cargo which schemas to watch, then
// compiles them into Rust modules in OUT_DIR. Cargo runs it with the package
// directory as working directory.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "tolvane/compiler_command.h"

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
    std::fputs("cargo:rerun-if-changed=../../schemas/application.capnp\n", stdout);
    std::fputs("cargo:rerun-if-changed=../../schemas/profile.capnp\n", stdout);
    std::fflush(stdout);

    try {
        tolvane::CompilerCommand command;
        command.src_prefix("../../schemas")
            .file("../../schemas/application.capnp")
            .file("../../schemas/profile.capnp");
        auto result = command.run();
        if (!result) abort_build(result.error().display());
    } catch (const tolvane::Panic& panic) {
        abort_build(std::string("the generator stopped on an inconsistent request: ") + panic.what());
    } catch (const std::exception& error) {
        abort_build(std::string("unexpected failure: ") + error.what());
    } catch (...) {
        abort_build("unexpected failure of an unknown kind");
    }
    return EXIT_SUCCESS;
}
