// The module of an annotation: its id and the type of its value.
#pragma once

#include <vector>

#include "emit/node_view.h"

namespace tolvane {

Result<FormattedText> generate_annotation(const GeneratorContext& ctx, const NodeView& view);

}  // namespace tolvane
