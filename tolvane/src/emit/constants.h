// A constant: a `pub const` for scalars, a static reader for pointer values.
#pragma once

#include <vector>

#include "emit/node_view.h"

namespace tolvane {

// A data or text constant whose literal would be more than 1 MiB is a
// produced block, whose lines are made a block at a time as it is written.
Result<FormattedText> generate_const(const GeneratorContext& ctx, const NodeView& view);

}  // namespace tolvane
