/*
 * Builds the text of a node by recursion. inner_modules lists the modules that go inside the node,
 * generate_node makes each of them first at one more depth, and the node's kind picks the
 * generator that receives those texts. A file's text is only its inner texts, in the frame's
 * order. Structs and interfaces place the nested texts inside their own module.
 */
#include "emit/node.h"

#include "emit/annotations.h"
#include "emit/constants.h"
#include "emit/enums.h"
#include "emit/interfaces.h"
#include "emit/struct_module.h"

namespace tolvane {

Result<std::vector<InnerModule>> inner_modules(const GeneratorContext& ctx, const NodeView& view) {
    std::vector<InnerModule> inner;
    // Nested declarations come first, each under the name the context recorded for it; an id
    // without a readable name fails the whole node.
    for (const auto& entry : view.node.nested) inner.push_back({entry.id, TRY(ctx.get_last_name(entry.id))});
    std::vector<InnerModule> own;
    // Only structs and interfaces add modules of their own, so for every other kind `own` stays
    // empty.
    if (view.node.which() == schema::Node::STRUCT) own = TRY(group_modules(ctx, view));
    if (view.node.which() == schema::Node::INTERFACE) own = TRY(implicit_struct_modules(ctx, view));
    inner.insert(inner.end(), own.begin(), own.end());
    return inner;
}

Result<FormattedText> generate_node(const GeneratorContext& ctx, uint64_t node_id, std::string_view node_name,
                                    unsigned depth) {
    // The depth is checked before the node is read, so a cycle or an overly deep nesting stops
    // here rather than recursing further.
    check_walk_depth(depth, "declarations", node_id);
    NodeView view{node_id, node_name, ctx.model(node_id)};

    std::vector<InnerModule> inner = TRY(inner_modules(ctx, view));
    TextList nested;
    for (const auto& module : inner) {
        nested.push_back(TRY(generate_node(ctx, module.id, module.name, depth + 1)));
    }

    switch (view.node.which()) {
        case schema::Node::FILE: return FormattedText(std::move(nested));
        case schema::Node::STRUCT: return generate_struct(ctx, view, std::move(nested));
        case schema::Node::INTERFACE: return generate_interface(ctx, view, std::move(nested));
        case schema::Node::ENUM: return generate_enum(ctx, view);
        case schema::Node::CONST: return generate_const(ctx, view);
        case schema::Node::ANNOTATION: return generate_annotation(ctx, view);
        // Any other node kind fails with not_in_schema rather than giving empty text.
        default: return std::unexpected(not_in_schema("node kind", view.node.which()));
    }
}

}  // namespace tolvane
