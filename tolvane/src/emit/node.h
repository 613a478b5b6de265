// The node emission frame.
//
// The frame decides what goes inside a node's module and in which order: the
// nested declarations in schema order, then the modules the node's own walk
// asks for (a struct's groups in field order, an interface's implicit
// parameter and result structs in method order). It generates those first and
// hands their texts to the node's arm, which places them and returns the text
// of the whole node.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "emit/node_view.h"

namespace tolvane {

// The text of a node and everything declared inside it.
Result<FormattedText> generate_node(const GeneratorContext& ctx, uint64_t node_id, std::string_view node_name,
                                    unsigned depth = 0);

// Every module inside a node's module, in the frame's order: the nested
// declarations, then the node's own (for a file, its top-level declarations).
Result<std::vector<InnerModule>> inner_modules(const GeneratorContext& ctx, const NodeView& view);

}  // namespace tolvane
