// The module of a struct or group: its Owned, Reader, Builder and Pipeline
// types, its private module and the modules of its groups.
#pragma once

#include <vector>

#include "emit/node_view.h"

namespace tolvane {

// The groups of a struct, in field order: the modules its walk adds inside
// its own.
Result<std::vector<InnerModule>> group_modules(const GeneratorContext& ctx, const NodeView& view);

// The module of a struct; `nested` (the texts of its nested declarations and
// groups, in the frame's order) goes last inside it. A struct whose accessors
// would take more text than the context's held_limit holds them as produced
// blocks, made field by field when the text is written.
Result<FormattedText> generate_struct(const GeneratorContext& ctx, const NodeView& view, TextList nested);

}  // namespace tolvane
