// The node emission frame and the arm of each node kind (one file each).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "codegen/context.h"
#include "codegen/formatted_text.h"

namespace tolvane {

using TextList = std::vector<FormattedText>;

// The text of a node and everything declared inside it.
Result<FormattedText> generate_node(const GeneratorContext& ctx, uint64_t node_id, std::string_view node_name,
                                    unsigned depth = 0);

// The kind arms. Each appends to `output`; `nested` holds the texts of the
// node's nested declarations, which structs and interfaces place last inside
// their module and the other kinds leave alone. `depth` is the nesting depth
// of the node, passed on to generate_node for groups and method structs.
struct NodeArm {
    const GeneratorContext& ctx;
    uint64_t node_id;
    std::string_view node_name;
    schema::Node::Reader node;
    TextList& output;
    TextList& nested;
    unsigned depth;
};

Result<> generate_struct(const NodeArm& arm);       // struct_module.cpp
Result<> generate_enum(const NodeArm& arm);         // enums.cpp
Result<> generate_interface(const NodeArm& arm);    // interfaces.cpp
Result<> generate_const(const NodeArm& arm);        // constants.cpp
Result<> generate_annotation(const NodeArm& arm);   // annotations.cpp

}  // namespace tolvane
