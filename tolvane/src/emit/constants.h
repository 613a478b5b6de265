// A constant: a `pub const` for scalars, a static reader for pointer values.
#pragma once

#include <vector>

#include "emit/node_view.h"

namespace tolvane {

Result<FormattedText> generate_const(const GeneratorContext& ctx, const NodeView& view);

}  // namespace tolvane
