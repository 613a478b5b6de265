// The files whose modules a generated file names, read from the model: a
// module names another file's module through the types it uses, so the
// generation run can say which of those modules nobody generates.
#pragma once

#include <cstdint>
#include <set>

#include "model/context.h"

namespace tolvane {

// The files (their node ids) of every type the module of `file_id` names:
// the types of fields, constants and annotation values, methods' parameter
// and result structs, superclasses, annotations with generic declarations,
// and the types their brands bind, as the emitters render them. The file
// itself is among them when it names its own types.
Result<std::set<uint64_t>> files_named_by(const GeneratorContext& ctx, uint64_t file_id);

}  // namespace tolvane
