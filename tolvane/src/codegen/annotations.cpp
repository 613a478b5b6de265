// An annotation declaration: a module with the annotation's id and a function
// that gives the introspection type of its value.
#include "codegen/literals.h"
#include "codegen/node.h"
#include "codegen_types.h"

namespace tolvane {

// Pushes one rendered pub mod holding ID and get_type onto arm.output; a failure reading the name
// or the annotation's type returns before anything is pushed.
Result<> generate_annotation(const NodeArm& arm) {
    const GeneratorContext& ctx = arm.ctx;
    bool is_generic = arm.node.getIsGeneric();
    TypeParameterTexts texts = parameters_texts(ctx, arm.node);
    std::string_view name = TRY(ctx.get_last_name(arm.node_id));
    std::string type = TRY(type_string(ctx, arm.node.getAnnotation().getType(), Leaf::owned()));

    // A generic annotation's get_type carries the node's type parameters and where clause, so the
    // value type may name them.
    std::string get_type =
        is_generic
            ? fill("pub fn get_type<«params»>() -> «capnp»::introspect::Type «where» { <«T» as «capnp»::introspect::Introspect>::introspect() }",
                   {{"params", texts.params}, {"capnp", ctx.capnp()}, {"where", texts.where}, {"T", type}})
            : fill("pub fn get_type() -> «capnp»::introspect::Type { <«T» as «capnp»::introspect::Introspect>::introspect() }",
                   {{"capnp", ctx.capnp()}, {"T", type}});
    // The raw string starts with a newline, which the block template parser is left to handle; the
    // node id follows a literal 0x.
    arm.output.push_back(render(R"(
pub mod «name» {
    pub const ID: u64 = 0x«hexid»;
    «get_type»
}
)",
                                {{"name", name}, {"hexid", plain_hex(arm.node_id)}, {"get_type", get_type}}));
    return {};
}

}  // namespace tolvane
