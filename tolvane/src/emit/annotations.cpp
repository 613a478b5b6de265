// An annotation declaration: a module with the annotation's id and a function
// that gives the introspection type of its value.
#include "emit/doc_comment.h"
#include "types/literals.h"
#include "emit/annotations.h"
#include "types/codegen_types.h"

namespace tolvane {

// The module is named with the node's last name. Its value type is rendered as an owned leaf and
// becomes the type whose introspect() get_type returns.
Result<FormattedText> generate_annotation(const GeneratorContext& ctx, const NodeView& view) {
    // A generic node's get_type takes the scope's type parameters and where clause, since the
    // value type may name them. A non-generic node's get_type takes neither.
    bool is_generic = view.node.is_generic();
    TypeParameterTexts texts = parameters_texts(ctx, view.node);
    std::string_view name = TRY(ctx.get_last_name(view.id));
    std::string type = TRY(type_string(ctx, view.node.type, Leaf::owned()));

    std::string get_type =
        is_generic
            ? fill("pub fn get_type<«params»>() -> «capnp»::introspect::Type «where» { <«T» as «capnp»::introspect::Introspect>::introspect() }"_t,
                   {{"params", texts.params}, {"capnp", ctx.capnp()}, {"where", texts.where}, {"T", type}})
            : fill("pub fn get_type() -> «capnp»::introspect::Type { <«T» as «capnp»::introspect::Introspect>::introspect() }"_t,
                   {{"capnp", ctx.capnp()}, {"T", type}});
    // The id is written as plain hex after "0x". A doc comment that cannot be read fails the whole
    // declaration through TRY.
    return render(R"(
«doc»
pub mod «name» {
    pub const ID: u64 = 0x«hexid»;
    «get_type»
}
)"_t,
                  {{"doc", TRY(doc_comment(view.node.doc))}, {"name", name}, {"hexid", plain_hex(view.id)}, {"get_type", get_type}});
}

}  // namespace tolvane
