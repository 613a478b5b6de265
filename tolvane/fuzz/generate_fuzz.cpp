// libFuzzer target: the bytes are a request on the generator's standard
// input. Each run generates into a scratch directory in memory (tmpfs) that
// is emptied afterwards. An error record or a refused inconsistent request is
// a normal end; a crash, a sanitizer report, an escaping exception, a timeout
// or running out of memory is a finding.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <kj/io.h>

#include "tolvane/code_generation_command.h"
#include "tolvane/error.h"

namespace {

// $TOLVANE_FUZZ_SCRATCH, else /dev/shm, holding one directory per process.
std::filesystem::path scratch_directory() {
    const char* base = std::getenv("TOLVANE_FUZZ_SCRATCH");
    std::filesystem::path dir = base != nullptr && *base != '\0' ? base : "/dev/shm";
    return dir / ("tolvane-fuzz-" + std::to_string(::getpid()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path out = scratch_directory();
    kj::ArrayInputStream input(kj::arrayPtr(data, size));
    try {
        (void)tolvane::CodeGenerationCommand().output_directory(out / "out").run(input);
    } catch (const tolvane::Panic&) {
        // An inconsistent request, refused.
    }
    std::error_code ignored;
    std::filesystem::remove_all(out, ignored);
    return 0;
}
