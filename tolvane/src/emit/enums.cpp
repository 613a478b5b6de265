// A schema enum: the Rust enum with its u16 conversions, introspection and
// dynamic-value glue, type id, and a private sibling module holding the
// encoded node and the annotation-type function.
#include "emit/doc_comment.h"
#include "emit/getters.h"
#include "emit/introspection.h"
#include "types/literals.h"
#include "emit/enums.h"
#include "types/codegen_types.h"
#include "types/pointer_constants.h"

namespace tolvane {

namespace {

// «module»::get_annotation_types, with one any-pointer argument per type
// parameter when the enum sits inside a generic scope (the function is then
// generic too).
std::string annotation_types_path(const GeneratorContext& ctx, const NodeModel& node, std::string_view module) {
    // For a non-generic enum the argument list is left default-constructed.
    GenericArgs arguments;
    if (node.is_generic()) {
        // There is one any_pointer::Owned per type parameter of the scope. A scope with parameters
        // T and U gives two Owned arguments in the turbofish of get_annotation_types.
        size_t count = parameters_texts(ctx, node).param_names.size();
        arguments = GenericArgs(std::vector<std::string>(
            count, fill("«capnp»::any_pointer::Owned"_t, {{"capnp", ctx.capnp()}})));
    }
    return fill("«module»::get_annotation_types«arguments»"_t, {{"module", module}, {"arguments", arguments.turbofish()}});
}

}  // namespace

// One pass over the enumerants builds both the variants and the TryFrom match arms, so their
// numbering cannot drift apart. Both introspection impls build a RawEnumSchema from
// «module»::ARENA, which is built on ENCODED_NODE in the sibling module, and from the same
// annotation-types path.
Result<FormattedText> generate_enum(const GeneratorContext& ctx, const NodeView& view) {
    std::string name(TRY(ctx.get_last_name(view.id)));
    // enum_module_name gives the name of the sibling module that holds ARENA, ENCODED_NODE and
    // get_annotation_types.
    std::string module = enum_module_name(name);

    FormattedText members;
    FormattedText match_arms;
    // Enumerant k gets "= k" and the arm "k =>". For example, the third enumerant is written
    // "Variant = 2," and matched by "2 =>", which also makes `x as u16` give back the same number.
    uint32_t ordinal = 0;  // the list position is the discriminant
    for (const auto& enumerant : view.node.enumerants) {
        // This name shadows the enum's own name for the body of the loop; the render below uses
        // the outer one.
        std::string_view name = TRY(enumerant.name);
        std::string variant = TRY(enumerant_variant_name(name));
        // Each variant's doc comment goes right above it; an enumerant without a comment adds no
        // lines.
        members.push(TRY(doc_comment(enumerant.doc)));
        members.push(render("«variant» = «ordinal»,"_t, {{"variant", variant}, {"ordinal", ordinal}}));
        match_arms.push(render("«ordinal» => ::core::result::Result::Ok(Self::«variant»),"_t,
                               {{"ordinal", ordinal}, {"variant", variant}}));
        ++ordinal;
    }
    // The catch-all arm returns NotInSchema holding the unknown number, so with three enumerants
    // every value from 3 to 65535 fails. For an enum without enumerants it is the only arm.
    match_arms.push(render("n => ::core::result::Result::Err(«capnp»::NotInSchema(n)),"_t, {{"capnp", ctx.capnp()}}));

    // A repr on an enum without variants does not compile.
    FormattedText repr = members.empty() ? FormattedText() : line("#[repr(u16)]");
    std::string annotation_types = annotation_types_path(ctx, view.node, module);
    // ENCODED_NODE is declared with crate visibility inside the sibling module, where the ARENA
    // static borrows it.
    FormattedText encoded_node = TRY(node_word_array_declaration(ctx, "ENCODED_NODE", view.node, Visibility::Crate));
    // generate_get_annotation_types fills the function that annotation_types_path names inside the
    // sibling module.
    FormattedText get_annotation_types = TRY(generate_get_annotation_types(ctx, view.node));

    // TYPE_ID is format_u64 of the node id followed by a "u64" suffix. ARENA is a pub(crate)
    // static, so the impls outside the sibling module can borrow it.
    return render(R"(

«doc»
«repr»
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum «name» {
    «members»
}

impl «capnp»::introspect::Introspect for «name» {
    fn introspect() -> «capnp»::introspect::Type { «capnp»::introspect::TypeVariant::Enum(«capnp»::introspect::RawEnumSchema::new(&«module»::ARENA, «annotation_types»)).into() }
}
impl ::core::convert::From<«name»> for «capnp»::dynamic_value::Reader<'_> {
    fn from(e: «name») -> Self { «capnp»::dynamic_value::Enum::new(e.into(), «capnp»::introspect::RawEnumSchema::new(&«module»::ARENA, «annotation_types»).into()).into() }
}
impl ::core::convert::TryFrom<u16> for «name» {
    type Error = «capnp»::NotInSchema;
    fn try_from(value: u16) -> ::core::result::Result<Self, <«name» as ::core::convert::TryFrom<u16>>::Error> {
        match value {
            «match_arms»
        }
    }
}
impl From<«name»> for u16 {
    #[inline]
    fn from(x: «name») -> u16 { x as u16 }
}
impl «capnp»::traits::HasTypeId for «name» {
    const TYPE_ID: u64 = «type_id»u64;
}
mod «module» {
    «encoded_node»
    «get_annotation_types»
    pub(crate) static ARENA: «capnp»::private::arena::GeneratedCodeArena = «capnp»::private::arena::GeneratedCodeArena::new(&ENCODED_NODE);
}
)"_t,
                  {{"doc", TRY(doc_comment(view.node.doc))},
                   {"repr", std::move(repr)},
                   {"name", name},
                   {"members", std::move(members)},
                   {"capnp", ctx.capnp()},
                   {"module", module},
                   {"annotation_types", annotation_types},
                   {"match_arms", std::move(match_arms)},
                   {"type_id", format_u64(view.id)},
                   {"encoded_node", std::move(encoded_node)},
                   {"get_annotation_types", std::move(get_annotation_types)}});
}

}  // namespace tolvane
