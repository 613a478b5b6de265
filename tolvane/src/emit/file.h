// The file arm: the whole text of one generated file, its header and then
// its declarations.
#pragma once

#include <cstdint>
#include <string_view>

#include "emit/node_view.h"

namespace tolvane {

// The module of the requested file `file_id` (named `filename` in the
// request, `root_name` the stem its module and output file are named for):
// the header, then each top-level declaration as a produced block, made
// when the writer reaches it, so that writing the file holds one
// declaration's text at a time. A requested id of another kind than a file
// gives the header and that node's text alone.
Result<FormattedText> generate_file(const GeneratorContext& ctx, uint64_t file_id, std::string_view filename,
                                    std::string_view root_name);

}  // namespace tolvane
