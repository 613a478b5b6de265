// A constant: a `pub const` for scalars, a static reader for pointer values.
#pragma once

#include <vector>

#include "emit/node_view.h"

namespace tolvane {

class DeferredParts;

// With `deferred`, a data or text constant whose literal would be more than
// 1 MiB is left to a part of it, which writes the literal over many lines
// (see emit/deferred.h).
Result<FormattedText> generate_const(const GeneratorContext& ctx, const NodeView& view,
                                     DeferredParts* deferred = nullptr);

}  // namespace tolvane
