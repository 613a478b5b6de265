// The generation run behind CodeGenerationCommand, with the place its files
// go given: tests and the fuzz target keep them in memory.
#pragma once

#include "drivers/output_file.h"
#include "tolvane/code_generation_command.h"

namespace kj {
class InputStream;
}

namespace tolvane {

// Reads one request from `input` and hands `out` the raw request when the
// command asks for it, then one module per requested file, then the module
// list when asked for.
Result<GenerationReport> generate_into(const CodeGenerationCommand& command, kj::InputStream& input,
                                       OutputSink& out);

}  // namespace tolvane
