// libFuzzer target: the bytes are a request on the generator's standard
// input, optionally followed by options. Generation runs in memory: the
// modules and the raw request are handed to a sink that only counts them,
// and the dependency rule is made but not written. An error record or a
// refused inconsistent request is a normal end; a crash, a sanitizer report,
// an escaping exception, a timeout or running out of memory is a finding.
//
// The reader stops at the end of the message, so bytes after it are the
// options of the run (a seed, a request alone, runs with none):
//   byte 0, bit 0   --raw-request (to the sink)
//           bit 1   --depfile (the rule of the run's files)
//           bit 2   --parent-module: the bytes after byte 0, as text
#include <capnp/serialize.h>
#include <kj/io.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "drivers/generation.h"
#include "tolvane/code_generation_command.h"
#include "tolvane/depfile.h"
#include "tolvane/error.h"
#include "tolvane/schema_files.h"

namespace {

// Counts what it is handed; nothing reaches the disk.
class CountingSink final : public tolvane::OutputSink {
  public:
    tolvane::Result<> open_module(const std::filesystem::path&, const std::filesystem::path&) override { return {}; }
    tolvane::Result<> open_file(const std::filesystem::path&) override { return {}; }
    tolvane::Result<> write(std::string_view piece) override {
        bytes_ += piece.size();
        return {};
    }
    tolvane::Result<> finish() override { return {}; }

  private:
    size_t bytes_ = 0;
};

// The length of the message at the start of `data` by its segment table, or
// `size` when the table says it is longer than the data.
size_t message_length(const uint8_t* data, size_t size) {
    constexpr size_t TABLE_WORDS = 257;
    capnp::word table[TABLE_WORDS];
    size_t words = std::min(size / sizeof(capnp::word), TABLE_WORDS);
    if (words == 0) return size;
    std::memcpy(table, data, words * sizeof(capnp::word));
    size_t need = capnp::expectedSizeInWordsFromPrefix(kj::arrayPtr(table, words));
    if (need > words && words == TABLE_WORDS) return size;  // a table longer than any the reader accepts
    if (need > size / sizeof(capnp::word)) return size;
    return need * sizeof(capnp::word);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t length = message_length(data, size);
    std::string_view options(reinterpret_cast<const char*>(data) + length, size - length);
    uint8_t flags = options.empty() ? 0 : static_cast<uint8_t>(options.front());

    tolvane::CodeGenerationCommand command;
    command.output_directory("/fuzz/out");
    if (flags & 1) command.raw_code_generator_request_path("/fuzz/raw.bin");
    if (flags & 4) {
        auto segments = tolvane::parse_module_path(options.substr(1));
        if (!segments) return 0;
        command.default_parent_module(std::move(*segments));
    }
    kj::ArrayInputStream input(kj::arrayPtr(data, size));
    CountingSink sink;
    try {
        auto report = tolvane::generate_into(command, input, sink);
        if (report && (flags & 2)) {
            (void)tolvane::dependency_rule(report->output_files,
                                           tolvane::schema_file_paths(report->schema_files, {{}, {}, false}));
        }
    } catch (const tolvane::Panic&) {
        // An inconsistent request, refused.
    }
    return 0;
}
