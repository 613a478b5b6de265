// The functions of a node's private module that give the runtime's
// introspection the type of every field and of every annotation value.
#include "emit/introspection.h"

#include <string>
#include <vector>

#include "types/codegen_types.h"
#include "types/generics.h"

namespace tolvane {

namespace {

// The match over `scrutinee` with its fallback arm, or the bare fallback when there are no arms.
FormattedText match_or_fallback(std::string_view scrutinee, FormattedText arms, std::string fallback) {
    // With no arms the body is just the fallback expression, so a struct without fields or a node
    // without annotations gets no match that has only a wildcard arm.
    if (arms.empty()) return line(fallback);
    return render(R"(
match «scrutinee» {
    «arms»
    _ => «fallback»,
}
)"_t,
                  {{"scrutinee", scrutinee}, {"arms", std::move(arms)}, {"fallback", fallback}});
}

// The function around a body; generic nodes take their type parameters and
// where-clause (`known`, or made here when null).
FormattedText introspection_function(const GeneratorContext& ctx, const NodeModel& node, std::string_view name,
                                     std::string_view parameters, FormattedText body,
                                     const TypeParameterTexts* known) {
    std::string head;
    // Generic nodes need their type parameters and where-clause in the signature. They come from
    // `known` when the caller has them; otherwise parameters_texts builds them into `made`, which
    // outlives the reference `texts` until the fill is done.
    if (node.is_generic()) {
        std::optional<TypeParameterTexts> made;
        if (known == nullptr) made = parameters_texts(ctx, node);
        const TypeParameterTexts& texts = known != nullptr ? *known : *made;
        head = fill("pub(crate) fn «name»<«params»>(«parameters») -> «capnp»::introspect::Type «where» {"_t,
                    {{"name", name}, {"params", texts.params}, {"parameters", parameters}, {"capnp", ctx.capnp()},
                     {"where", texts.where}});
    } else {
        // For a non-generic struct this gives `pub(crate) fn get_field_types(index: u16) ->
        // «capnp»::introspect::Type {`.
        head = fill("pub(crate) fn «name»(«parameters») -> «capnp»::introspect::Type {"_t,
                    {{"name", name}, {"parameters", parameters}, {"capnp", ctx.capnp()}});
    }
    return render(R"(
«head»
    «body»
}
)"_t,
                  {{"head", head}, {"body", std::move(body)}});
}

FormattedText field_types_function(const GeneratorContext& ctx, const NodeModel& node, FormattedText arms,
                                   const TypeParameterTexts* texts) {
    // The scrutinee is the `index` parameter of the signature made below; an index with no arm
    // reaches the runtime's panic_invalid_field_index.
    FormattedText body = match_or_fallback("index", std::move(arms),
                                           fill("«capnp»::introspect::panic_invalid_field_index(index)"_t,
                                                {{"capnp", ctx.capnp()}}));
    return introspection_function(ctx, node, "get_field_types", "index: u16", std::move(body), texts);
}

Result<FormattedText> get_field_types(const GeneratorContext& ctx, const NodeModel& node, FormattedText arms,
                                      const TypeParameterTexts* texts) {
    // The struct check sits here so that both public overloads reject other node kinds, including
    // the one that takes arms made elsewhere.
    if (node.which() != schema::Node::STRUCT) return fail("not a struct");
    return field_types_function(ctx, node, std::move(arms), texts);
}

Result<FormattedText> get_annotation_types(const GeneratorContext& ctx, const NodeModel& node,
                                           const TypeParameterTexts* texts) {
    FormattedText arms;
    auto annotations = node.annotations;
    // The node's own annotations come first, with child None; k is the position in the node's
    // list, so its third annotation gets the pattern (None, 2).
    for (unsigned k = 0; k < annotations.size(); ++k) {
        arms.append_line(0, TRY(annotation_branch(ctx, annotations[k], std::nullopt, k)));
    }
    // Annotations of the node's children: a struct's fields, an enum's enumerants.
    auto add_child = [&](unsigned child, capnp::List<schema::Annotation>::Reader child_annotations) -> Result<> {
        for (unsigned k = 0; k < child_annotations.size(); ++k) {
            arms.append_line(0, TRY(annotation_branch(ctx, child_annotations[k], static_cast<uint16_t>(child), k)));
        }
        return {};
    };
    // Other node kinds contribute only their own annotations.
    if (node.which() == schema::Node::STRUCT) {
        for (unsigned c = 0; c < node.fields.size(); ++c) TRY_VOID(add_child(c, node.fields[c].annotations));
    } else if (node.which() == schema::Node::ENUM) {
        for (unsigned c = 0; c < node.enumerants.size(); ++c) TRY_VOID(add_child(c, node.enumerants[c].annotations));
    }
    // The tuple matches the two parameters `child_index` and `index` of the signature made below.
    FormattedText body = match_or_fallback(
        "(child_index, index)", std::move(arms),
        fill("«capnp»::introspect::panic_invalid_annotation_indices(child_index, index)"_t, {{"capnp", ctx.capnp()}}));
    return introspection_function(ctx, node, "get_annotation_types", "child_index: Option<u16>, index: u32",
                                  std::move(body), texts);
}

}  // namespace

Result<FormattedText> generate_get_field_types(const GeneratorContext& ctx, const NodeModel& node) {
    if (node.which() != schema::Node::STRUCT) return fail("not a struct");
    // The field type texts are made here, and node.fields[i] is read at the same index as
    // types[i]; the arms follow field order.
    auto types = TRY(field_type_texts(ctx, node));
    FormattedText arms;
    for (unsigned i = 0; i < types.size(); ++i) {
        arms.append_line(0, TRY(field_type_arm(ctx, node, node.fields[i], types[i])));
    }
    // nullptr makes introspection_function build the parameter texts itself when the struct is
    // generic.
    return get_field_types(ctx, node, std::move(arms), nullptr);
}

Result<FormattedText> generate_get_field_types(const GeneratorContext& ctx, const NodeModel& node,
                                               FormattedText arms, const TypeParameterTexts& texts) {
    return get_field_types(ctx, node, std::move(arms), &texts);
}

Result<std::string> field_type_arm(const GeneratorContext& ctx, const NodeModel& node, const FieldModel& field,
                                   const Result<TypeText>& field_type) {
    // «capnp»::introspect::Type of one field: its slot type, or the Owned type of its group.
    std::string type;
    // A fresh SubstitutedBrands binds nothing, so brands.unbound gives the field's type with its
    // parameters left unbound, and that type no longer grows with each instantiation.
    if (TRY(field_type_instantiation_grows(ctx, node, field))) {
        // rustc would instantiate this function for ever larger arguments:
        // the field's type is given with its parameters unbound instead.
        SubstitutedBrands brands;
        type = TRY(type_string(ctx, brands.unbound(ctx, field.type), Leaf::owned()));
    } else {
        type = TRY(leaf_text(field_type, Leaf::owned()));
    }
    // The pattern is field.index, not the field's position; a field with index 2 gives `2 => <T as
    // «capnp»::introspect::Introspect>::introspect(),`.
    return fill("«i» => <«T» as «capnp»::introspect::Introspect>::introspect(),"_t,
                {{"i", field.index}, {"T", type}, {"capnp", ctx.capnp()}});
}

Result<FormattedText> generate_get_annotation_types(const GeneratorContext& ctx, const NodeModel& node) {
    return get_annotation_types(ctx, node, nullptr);
}

Result<FormattedText> generate_get_annotation_types(const GeneratorContext& ctx, const NodeModel& node,
                                                    const TypeParameterTexts& texts) {
    return get_annotation_types(ctx, node, &texts);
}

Result<std::string> annotation_branch(const GeneratorContext& ctx, schema::Annotation::Reader annotation,
                                      std::optional<uint16_t> child_index, uint32_t index) {
    uint64_t id = annotation.getId();
    const NodeModel& declaration = ctx.model(id);
    // An annotation whose id does not name an annotation declaration fails the whole function.
    if (declaration.which() != schema::Node::ANNOTATION) return fail("not an annotation node");
    // A child index of 3 gives "Some(3)"; annotations of the node itself give "None".
    std::string child = child_index ? fill("Some(«index»)"_t, {{"index", static_cast<unsigned>(*child_index)}}) : "None";

    // A non-generic declaration has one value type, written from the declaration alone without the
    // annotation's brand.
    if (!declaration.is_generic()) {
        std::string type = TRY(type_string(ctx, declaration.type, Leaf::owned()));
        return fill("(«child», «k») => <«T» as «capnp»::introspect::Introspect>::introspect(),"_t,
                    {{"child", child}, {"k", index}, {"T", type}, {"capnp", ctx.capnp()}});
    }
    // A generic declaration: call its module's get_type with the brand's arguments.
    std::string get_type = TRY(do_branding(ctx, id, annotation.getBrand(), Leaf::get_type(),
                                           ctx.get_qualified_module(id)));
    return fill("(«child», «k») => «F»(),"_t, {{"child", child}, {"k", index}, {"F", get_type}});
}

}  // namespace tolvane
