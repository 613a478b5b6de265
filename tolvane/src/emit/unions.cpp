/*
 * Generates the Rust text for a struct's unnamed union and for its has-tests. `generate_haser`
 * writes a `has_` method only for pointer-kind slots; for a union member, it first compares the
 * discriminant. `generate_union` walks the members in the given order, taking each one's getter
 * expression to build a match arm of `which()` and a variant of the `Which` enum. Members whose
 * payload borrows get fresh parameters A0, A1, … through `WhichParameters`, which also gathers the
 * struct parameters their types name. Those results then pick the enum's name and the Reader or
 * Builder alias that binds it.
 */
#include "emit/unions.h"

#include "emit/doc_comment.h"
#include "emit/getters.h"
#include "model/naming.h"
#include "types/generics.h"

namespace tolvane {

Result<FormattedText> generate_haser(uint32_t discriminant_offset, std::string_view styled_name,
                                     const FieldModel& field, Side side) {
    // Groups, and fields whose kind cannot be read, have no has-test.
    if (field.which() != schema::Field::SLOT) return FormattedText();
    // Only pointer-kind slots can be null, so data slots such as integers get no test.
    if (!is_pointer_kind(TRY(type_kind(field.type)))) return FormattedText();

    // An index into the pointer section, passed to the pointer-field accessors below.
    uint32_t offset = field.offset();
    if (!field.in_union()) {
        // Reader and Builder spell the same null test differently:
        // `get_pointer_field(..).is_null()` against `is_pointer_field_null(..)`.
        if (side == Side::Reader) {
            return render(R"(
#[inline]
pub fn has_«styled_name»(&self) -> bool {
    !self.reader.get_pointer_field(«offset»).is_null()
}
)"_t,
                          {{"styled_name", styled_name}, {"offset", offset}});
        }
        return render(R"(
#[inline]
pub fn has_«styled_name»(&self) -> bool {
    !self.builder.is_pointer_field_null(«offset»)
}
)"_t,
                      {{"styled_name", styled_name}, {"offset", offset}});
    }
    // A union member is there only while the union holds it.
    if (side == Side::Reader) {
        // Members of one union share slots, so a non-null pointer may belong to another member.
        // The discriminant is therefore checked first.
        return render(R"(
#[inline]
pub fn has_«styled_name»(&self) -> bool {
    if self.reader.get_data_field::<u16>(«discriminant_offset») != «value» { return false; }
    !self.reader.get_pointer_field(«offset»).is_null()
}
)"_t,
                      {{"styled_name", styled_name},
                       {"discriminant_offset", discriminant_offset},
                       {"value", field.discriminant()},
                       {"offset", offset}});
    }
    return render(R"(
#[inline]
pub fn has_«styled_name»(&self) -> bool {
    if self.builder.get_data_field::<u16>(«discriminant_offset») != «value» { return false; }
    !self.builder.is_pointer_field_null(«offset»)
}
)"_t,
                  {{"styled_name", styled_name},
                   {"discriminant_offset", discriminant_offset},
                   {"value", field.discriminant()},
                   {"offset", offset}});
}

std::string which_enum_name(const std::vector<std::string>& type_parameters) {
    return fill("Which«arguments»"_t, {{"arguments", GenericArgs(type_parameters).bracketed()}});
}

std::string which_alias_name(Side side, WhichForm form, const std::vector<std::string>& param_names,
                             const UsedParams& used) {
    // The plain form ignores `param_names` and `used` entirely.
    if (form == WhichForm::Plain) return side == Side::Reader ? "WhichReader" : "WhichBuilder";
    std::vector<std::string> kept;
    // Keeps the struct's declaration order, not the order of `used`. For example, parameters T, U,
    // V with used {V, T} keep T, V.
    for (const auto& param : param_names) {
        if (used.contains(param)) kept.push_back(param);
    }
    std::string listed = GenericArgs(std::move(kept)).listed();
    return side == Side::Reader ? fill("WhichReader<'a,«kept»>"_t, {{"kept", listed}})
                                : fill("WhichBuilder<'a,«kept»>"_t, {{"kept", listed}});
}

namespace {

// What the `Which` enum is generic over: one parameter per member whose value
// borrows from the message, bound to that member's type.
struct WhichParameters {
    std::vector<std::string> names;  // A0, A1, ...
    // The member types bound to `names`, index for index. They become the alias's type arguments.
    std::vector<std::string> arguments;
    UsedParams used;

    // The new name's index is the count before the push: the first call returns "A0" and stores
    // its argument at position 0.
    std::string bind(std::string argument) {
        arguments.push_back(std::move(argument));
        names.push_back(fill("A«index»"_t, {{"index", names.size()}}));
        return names.back();
    }
};

// The payload of a member's variant: its own type for values, a new type
// parameter for members that borrow (pointers and groups) and for clients
// whose type names a struct parameter.
Result<std::string> variant_payload(const GeneratorContext& ctx, const FieldModel& field,
                                    const std::string& member_type, const std::vector<std::string>& param_names,
                                    WhichParameters& parameters) {
    switch (field.which()) {
        // The payload is bound even if the group's fields use no parameter, since the group type
        // is declared over all of them.
        case schema::Field::GROUP:
            // A group's type carries every parameter in scope, whatever its fields use.
            parameters.used.insert(param_names.begin(), param_names.end());
            return parameters.bind(member_type);
        case schema::Field::SLOT: {
            // The aliases declare exactly the parameters their type arguments
            // name: a payload written inline adds none.
            auto type = field.type;
            switch (type.which()) {
                // Each of these borrows from the message, so it always gets a parameter. Only the
                // struct parameters its type names are recorded as used.
                case schema::Type::LIST:  // a list of enums names no parameter, whatever the enum's scope
                case schema::Type::TEXT:
                case schema::Type::DATA:
                case schema::Type::STRUCT:
                case schema::Type::ANY_POINTER:
                    TRY_VOID(named_params_of_type(ctx, type, parameters.used));
                    return parameters.bind(member_type);
                // An interface payload is written inline when `used_params_of_type` finds no
                // parameter. Otherwise it is bound like a pointer.
                case schema::Type::INTERFACE: {
                    // A client is inline unless its type reaches a parameter
                    // (an enum's scope counted), which only a parameter of
                    // the enum can declare.
                    UsedParams used;
                    TRY_VOID(used_params_of_type(ctx, type, used));
                    if (used.empty()) return member_type;
                    TRY_VOID(named_params_of_type(ctx, type, parameters.used));
                    return parameters.bind(member_type);
                }
                // Primitives, enums and void hold no borrow and are written as their own type.
                default: return member_type;
            }
        }
        default: return member_type;
    }
}

}  // namespace

Result<UnionText> generate_union(const GeneratorContext& ctx, uint32_t discriminant_offset,
                                 const std::vector<const FieldModel*>& fields,
                                 const std::vector<Result<TypeText>>& field_types, Side side,
                                 const TypeParameterTexts& params) {
    const std::string& capnp = ctx.capnp();
    FormattedText arms;
    FormattedText variants;
    std::vector<FormattedText> defaults;
    WhichParameters parameters;

    for (const FieldModel* member : fields) {
        const FieldModel& field = *member;
        uint16_t discriminant = field.discriminant();
        std::string variant = union_variant_name(TRY(field.name));
        // `field_types` is indexed by the field's index in the whole struct, not by position in
        // `fields`.
        GetterText getter = TRY(getter_text(ctx, field, field_types[field.index], side, GetterForm::Expression));
        // Defaults found in getters are gathered here and handed back to the caller in
        // `text.defaults`.
        if (getter.default_) defaults.push_back(std::move(*getter.default_));
        render_onto(arms, R"(
«discriminant» => {
    ::core::result::Result::Ok(«variant»(
        «value»
    ))
}
)"_t,
                    {{"discriminant", discriminant}, {"variant", variant}, {"value", std::move(getter.body)}});
        // Runs after the arm is rendered but in the same member order, so variant N and parameter
        // AN line up with the Nth borrowing member.
        std::string payload = TRY(variant_payload(ctx, field, getter.type, params.param_names, parameters));
        variants.push(TRY(doc_comment(field.doc)));
        render_onto(variants, "«variant»(«payload»),"_t, {{"variant", variant}, {"payload", payload}});
    }
    // The catch-all arm goes last. A discriminant outside the schema's values, such as one written
    // by a newer schema, returns NotInSchema carrying that value.
    render_onto(arms, "x => ::core::result::Result::Err(«capnp»::NotInSchema(x))"_t, {{"capnp", capnp}});

    // The generic form is used only when some member bound a parameter; a union of plain values
    // keeps "WhichReader" or "WhichBuilder".
    std::string alias_name = which_alias_name(side, parameters.names.empty() ? WhichForm::Plain : WhichForm::Generic,
                                              params.param_names, parameters.used);
    // For example, two bound members give "<type0,type1>", filling A0 and A1 of the enum.
    std::string alias_arguments = GenericArgs(parameters.arguments).bracketed();

    UnionText text;
    text.definition = render(R"(
pub enum «enum_name» {
    «variants»
}
)"_t,
                             {{"enum_name", which_enum_name(parameters.names)},
                              {"variants", std::move(variants)}});
    // Reads the discriminant through the reader or builder member, as `layout_member` names it for
    // this side.
    text.which = render(R"(
#[inline]
pub fn which(self) -> ::core::result::Result<«alias_name», «capnp»::NotInSchema> {
    match self.«member».get_data_field::<u16>(«offset») {
        «arms»
    }
}
)"_t,
                        {{"alias_name", alias_name},
                         {"capnp", capnp},
                         {"member", layout_member(side)},
                         {"offset", discriminant_offset},
                         {"arms", std::move(arms)}});
    text.alias = render("pub type «alias_name» = Which«alias_arguments»;"_t,
                        {{"alias_name", alias_name}, {"alias_arguments", alias_arguments}});
    text.defaults = std::move(defaults);
    return text;
}

}  // namespace tolvane
