/*
 * Builds the text of one schema node and everything declared inside it. Nested nodes are generated
 * first, recursively at depth plus one, so their texts are ready in `nested` when the kind arm
 * runs; the arm appends to `output`, which becomes the returned group. A file node emits its
 * nested texts as one group.
 */
#include "codegen/node.h"

namespace tolvane {

Result<FormattedText> generate_node(const GeneratorContext& ctx, uint64_t node_id, std::string_view node_name,
                                    unsigned depth) {
    check_walk_depth(depth, "declarations", node_id);
    TextList output;
    TextList nested;
    schema::Node::Reader node = ctx.node(node_id);

    for (auto entry : node.getNestedNodes()) {
        std::string_view name = TRY(ctx.get_last_name(entry.getId()));
        nested.push_back(TRY(generate_node(ctx, entry.getId(), name, depth + 1)));
    }

    NodeArm arm{ctx, node_id, node_name, node, output, nested, depth};
    switch (node.which()) {
        case schema::Node::FILE: output.push_back(FormattedText(std::move(nested))); break;
        case schema::Node::STRUCT: TRY_VOID(generate_struct(arm)); break;
        case schema::Node::ENUM: TRY_VOID(generate_enum(arm)); break;
        case schema::Node::INTERFACE: TRY_VOID(generate_interface(arm)); break;
        case schema::Node::CONST: TRY_VOID(generate_const(arm)); break;
        case schema::Node::ANNOTATION: TRY_VOID(generate_annotation(arm)); break;
        // A kind outside these six is reported as not in the schema, after the nested nodes were
        // already generated.
        default: return std::unexpected(not_in_schema("node kind", node.which()));
    }
    return FormattedText(std::move(output));
}

}  // namespace tolvane
