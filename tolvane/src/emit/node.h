// The node emission frame and the arm of each node kind (one file each).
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

#include "model/context.h"
#include "base/formatted_text.h"

namespace tolvane {

using TextList = std::vector<FormattedText>;

// The text of a node and everything declared inside it.
Result<FormattedText> generate_node(const GeneratorContext& ctx, uint64_t node_id, std::string_view node_name,
                                    unsigned depth = 0);

// A node as its arm sees it: its id, the module name its parent gave it, and
// the node itself.
struct NodeView {
    uint64_t id;
    std::string_view name;
    const NodeModel& node;
};

// A module generated inside a node's module besides its nested declarations,
// with the local name the context recorded for it.
struct InnerModule {
    uint64_t id;
    std::string_view name;
};

// Every module inside a node's module, in the frame's order: the nested
// declarations, then the node's own (for a file, its top-level declarations).
Result<std::vector<InnerModule>> inner_modules(const GeneratorContext& ctx, const NodeView& view);

// The walks that find those modules.
Result<std::vector<InnerModule>> group_modules(const GeneratorContext& ctx, const NodeView& view);  // struct_module.cpp
Result<std::vector<InnerModule>> implicit_struct_modules(const GeneratorContext& ctx,
                                                         const NodeView& view);  // interfaces.cpp

// The kind arms. Structs and interfaces place `nested` (the texts of the
// modules above, in the frame's order) last inside their module; nothing
// nests inside the other kinds.
Result<FormattedText> generate_struct(const GeneratorContext& ctx, const NodeView& view, TextList nested);
Result<FormattedText> generate_interface(const GeneratorContext& ctx, const NodeView& view, TextList nested);
Result<FormattedText> generate_enum(const GeneratorContext& ctx, const NodeView& view);        // enums.cpp
Result<FormattedText> generate_const(const GeneratorContext& ctx, const NodeView& view);       // constants.cpp
Result<FormattedText> generate_annotation(const GeneratorContext& ctx, const NodeView& view);  // annotations.cpp

}  // namespace tolvane
