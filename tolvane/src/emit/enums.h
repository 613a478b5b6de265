// The module of an enum: the Rust enum, its conversions and introspection.
#pragma once

#include <vector>

#include "emit/node_view.h"

namespace tolvane {

Result<FormattedText> generate_enum(const GeneratorContext& ctx, const NodeView& view);

}  // namespace tolvane
