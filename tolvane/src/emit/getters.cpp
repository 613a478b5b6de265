/*
 * Builds the text of a struct field's getter, for the reader or builder side, as a result type, a
 * body and possibly a default declaration. getter_text sends groups to a conversion of the layout
 * member. For slots it derives the value type, checks the $Rust.option annotation, picks the
 * result type with result_type and the read expression with read_expression, and wraps that in
 * option_body for an optional field. A pointer field with an explicit default also yields a
 * word-array declaration that the read expression names under _private. primitive_case and
 * prim_default turn number and bool defaults into the masks that masked reads take.
 */
#include "emit/getters.h"

#include <bit>
#include <cinttypes>
#include <cstdio>

#include "model/naming.h"
#include "types/codegen_types.h"
#include "types/generics.h"
#include "types/pointer_constants.h"

namespace tolvane {

namespace {

using TypeKind = schema::Type::Which;

// This message is the error for both refusals in is_option_field: an annotated field that is not a
// slot, and a slot that is not a pointer or is an interface.
constexpr std::string_view OPTION_MESSAGE =
    "$Rust.option annotation only supported on pointer fields (support for optional interfaces isn't implemented yet)";

// A default value belongs to its field's type when both name the same kind.
// The two unions list their kinds in the same order.
static_assert(static_cast<int>(schema::Type::VOID) == static_cast<int>(schema::Value::VOID));
// same_kind compares the kinds by their numbers. These asserts pin that numbering at points across
// the whole range of kinds.
static_assert(static_cast<int>(schema::Type::FLOAT64) == static_cast<int>(schema::Value::FLOAT64));
static_assert(static_cast<int>(schema::Type::TEXT) == static_cast<int>(schema::Value::TEXT));
static_assert(static_cast<int>(schema::Type::ENUM) == static_cast<int>(schema::Value::ENUM));
static_assert(static_cast<int>(schema::Type::ANY_POINTER) == static_cast<int>(schema::Value::ANY_POINTER));
bool same_kind(TypeKind type, schema::Value::Which value) { return static_cast<int>(type) == static_cast<int>(value); }

// The default of a number field as the decimal mask of its read: the value
// itself for integers, the IEEE 754 bit pattern for floats; "0" for zero.
// The value must be a number.
std::string default_number(schema::Value::Reader value) {
    // Integers keep their own value, so -1 as Int8 gives "-1". Floats give their bit pattern, so
    // f32 1.0 gives "1065353216". Only zero integers and +0.0 give "0"; f32 -0.0 gives
    // "2147483648" and so still takes a mask.
    switch (value.which()) {
        case schema::Value::INT8: return std::to_string(value.getInt8());
        case schema::Value::INT16: return std::to_string(value.getInt16());
        case schema::Value::INT32: return std::to_string(value.getInt32());
        case schema::Value::INT64: return std::to_string(value.getInt64());
        case schema::Value::UINT8: return std::to_string(value.getUint8());
        case schema::Value::UINT16: return std::to_string(value.getUint16());
        case schema::Value::UINT32: return std::to_string(value.getUint32());
        case schema::Value::UINT64: return std::to_string(value.getUint64());
        case schema::Value::FLOAT32: return std::to_string(std::bit_cast<uint32_t>(value.getFloat32()));
        case schema::Value::FLOAT64: return std::to_string(std::bit_cast<uint64_t>(value.getFloat64()));
        // Callers reach this only for kinds already sorted as numbers.
        default: panic("default_number() given a value that is not a number");
    }
}

// Whether a getter's value comes as a result, so the option form maps over it.
enum class ValueComes { Plain, AsResult };

// The result type of a getter, before the option wrapping decides its branches.
struct ResultType {
    // The Rust type the getter returns, option wrapping included.
    std::string text;
    // Whether that type is a Result, which decides how option_body wraps the read.
    ValueComes comes;
};

// Enums come as a Result with NotInSchema, since the stored u16 may name no variant. Interfaces
// come as a Result of the client type, and pointer kinds as capnp::Result. Void, bool, numbers and
// a plain AnyPointer return the value type unwrapped.
Result<ResultType> result_type(const GeneratorContext& ctx, schema::Type::Reader type,
                               const Result<TypeText>& field_type, TypeKind kind, const std::string& value_type) {
    const std::string& capnp = ctx.capnp();
    switch (kind) {
        case schema::Type::ENUM:
            return ResultType{
                fill("::core::result::Result<«value_type»,«capnp»::NotInSchema>"_t,
                     {{"value_type", value_type}, {"capnp", capnp}}),
                ValueComes::AsResult};
        case schema::Type::INTERFACE: {
            std::string client = TRY(leaf_text(field_type, Leaf::client()));
            return ResultType{fill("«capnp»::Result<«client»>"_t, {{"capnp", capnp}, {"client", client}}),
                              ValueComes::AsResult};
        }
        case schema::Type::ANY_POINTER:
            // An AnyPointer that stands for a generic parameter is read through FromPointerReader
            // like other pointers, so it falls through to the Result form. A plain one is wrapped
            // directly and cannot fail.
            if (!TRY(is_parameter(type))) return ResultType{value_type, ValueComes::Plain};
            [[fallthrough]];
        case schema::Type::TEXT:
        case schema::Type::DATA:
        case schema::Type::LIST:
        case schema::Type::STRUCT:
            return ResultType{fill("«capnp»::Result<«value_type»>"_t, {{"capnp", capnp}, {"value_type", value_type}}),
                              ValueComes::AsResult};
        // Void, bool and the numbers are read without a fallible call.
        default: return ResultType{value_type, ValueComes::Plain};
    }
}

// The read expression of a slot and, for a pointer with an explicit default,
// the word array of that default.
struct ReadExpression {
    // The Rust expression that reads the field.
    std::string text;
    // Set only for a pointer with an explicit default; it is the word array that the expression
    // names.
    std::optional<FormattedText> default_;
};

// The reader side passes a reference to the pointer field, the builder side the pointer builder
// itself. `default_arg` is written as the second argument as given.
Result<std::string> pointer_read(const GeneratorContext& ctx, Side side, uint32_t offset,
                                 std::string_view default_arg) {
    if (side == Side::Reader) {
        return fill(
            "«capnp»::traits::FromPointerReader::get_from_pointer(&self.reader.get_pointer_field(«offset»), «arg»)"_t,
            {{"capnp", ctx.capnp()}, {"offset", offset}, {"arg", default_arg}});
    }
    return fill("«capnp»::traits::FromPointerBuilder::get_from_pointer(self.builder.get_pointer_field(«offset»), «arg»)"_t,
                {{"capnp", ctx.capnp()}, {"offset", offset}, {"arg", default_arg}});
}

Result<ReadExpression> read_expression(const GeneratorContext& ctx, const FieldModel& field, TypeKind kind,
                                       const std::string& value_type, std::string_view field_name, Side side,
                                       GetterForm form) {
    auto type = field.type;
    auto value = field.default_value;
    // The default must be of the field's own kind, so a Bool field carrying an Int32 default fails
    // here, before anything is rendered.
    if (!same_kind(kind, TRY(value_kind(value)))) return fail("default value was of wrong type");

    std::string_view member = layout_member(side);
    uint32_t offset = field.offset();
    const std::string& capnp = ctx.capnp();
    switch (kind) {
        // A Void getter in function form has an empty body, matching the unit result that
        // written_type leaves out. The expression form needs "()".
        case schema::Type::VOID: return ReadExpression{form == GetterForm::Function ? "" : "()", {}};
        case schema::Type::BOOL:
            // A false default reads the bit as stored. A true default reads it with mask true, so
            // an unset bit reads true.
            if (!value.getBool()) {
                return ReadExpression{fill("self.«member».get_bool_field(«offset»)"_t, {{"member", member}, {"offset", offset}}),
                                      {}};
            }
            return ReadExpression{
                fill("self.«member».get_bool_field_mask(«offset», true)"_t, {{"member", member}, {"offset", offset}}), {}};
        case schema::Type::INT8:
        case schema::Type::INT16:
        case schema::Type::INT32:
        case schema::Type::INT64:
        case schema::Type::UINT8:
        case schema::Type::UINT16:
        case schema::Type::UINT32:
        case schema::Type::UINT64:
        case schema::Type::FLOAT32:
        case schema::Type::FLOAT64:
            // primitive_case takes the plain read when the mask is "0" and the masked read
            // otherwise.
            return ReadExpression{primitive_case(value_type, member, offset, default_number(value)), {}};
        case schema::Type::ENUM:
            // A default of ordinal 0 needs no mask. A default of the third enumerant gives mask 2,
            // and TryFrom then turns the read u16 into the enum or NotInSchema.
            if (value.getEnum() == 0) {
                return ReadExpression{
                    fill("::core::convert::TryFrom::try_from(self.«member».get_data_field::<u16>(«offset»))"_t,
                         {{"member", member}, {"offset", offset}}),
                    {}};
            }
            return ReadExpression{
                fill("::core::convert::TryFrom::try_from(self.«member».get_data_field_mask::<u16>(«offset», «default»))"_t,
                     {{"member", member}, {"offset", offset}, {"default", value.getEnum()}}),
                {}};
        case schema::Type::TEXT:
        case schema::Type::DATA:
        case schema::Type::LIST:
        case schema::Type::STRUCT: {
            // Without an explicit default the read passes None, so a null pointer gives the type's
            // own empty value.
            if (!field.had_explicit_default()) {
                return ReadExpression{TRY(pointer_read(ctx, side, offset, "::core::option::Option::None")), {}};
            }
            auto pointers = value_pointers(value);
            // The default's first pointer becomes the word array. A value with no pointers encodes
            // a default-constructed reader instead.
            capnp::AnyPointer::Reader target = pointers.size() > 0 ? pointers[0] : capnp::AnyPointer::Reader();
            std::string default_name = default_constant_name(field_name);
            FormattedText declaration = TRY(word_array_declaration(ctx, default_name, target, Visibility::Crate));
            // The expression names the array as _private::«name», so the declaration returned
            // beside it has to be emitted in that module.
            std::string arg = fill("::core::option::Option::Some(&_private::«name»[..])"_t, {{"name", default_name}});
            return ReadExpression{TRY(pointer_read(ctx, side, offset, arg)), std::move(declaration)};
        }
        case schema::Type::INTERFACE:
            // A capability error is passed on unchanged; a capability that is found becomes a
            // client through FromClientHook::new.
            return ReadExpression{
                fill("match self.«member».get_pointer_field(«offset»).get_capability() { ::core::result::Result::Ok(c) => ::core::result::Result::Ok(«capnp»::capability::FromClientHook::new(c)), ::core::result::Result::Err(e) => ::core::result::Result::Err(e)}"_t,
                     {{"member", member}, {"offset", offset}, {"capnp", capnp}}),
                {}};
        case schema::Type::ANY_POINTER:
            // A parameter's pointer has no default of its own, so it is always read with None.
            if (TRY(is_parameter(type))) {
                return ReadExpression{TRY(pointer_read(ctx, side, offset, "::core::option::Option::None")), {}};
            }
            // A plain AnyPointer wraps the raw pointer field in any_pointer::Reader or Builder,
            // with no default applied.
            if (side == Side::Reader) {
                return ReadExpression{fill("«capnp»::any_pointer::Reader::new(self.reader.get_pointer_field(«offset»))"_t,
                                           {{"capnp", capnp}, {"offset", offset}}),
                                      {}};
            }
            return ReadExpression{fill("«capnp»::any_pointer::Builder::new(self.builder.get_pointer_field(«offset»))"_t,
                                       {{"capnp", capnp}, {"offset", offset}}),
                                  {}};
    }
    // A kind outside the schema's list ends here as a not_in_schema error.
    return std::unexpected(not_in_schema("type kind", kind));
}

// The body of an option field: empty when the pointer is null, else the value.
FormattedText option_body(std::string_view member, uint32_t offset, const std::string& expression, ValueComes comes) {
    // For a Result-valued read, a null pointer gives Ok(None) and otherwise Some is mapped over
    // the Result. For a plain read it is None or Some(read).
    bool result = comes == ValueComes::AsResult;
    std::string none = result ? "core::result::Result::Ok(core::option::Option::None)" : "::core::option::Option::None";
    std::string some = result ? fill("«e».map(::core::option::Option::Some)"_t, {{"e", expression}})
                                : fill("::core::option::Option::Some(«e»)"_t, {{"e", expression}});
    return render(R"(
if self.«member».is_pointer_field_null(«offset») {
    «none»
} else {
    «some»
}
)"_t,
                  {{"member", member}, {"offset", offset}, {"none", none}, {"some", some}});
}

// A getter function writes its result type after the parameters; a unit result is left out.
std::string written_type(std::string result_type, GetterForm form) {
    // The expression form keeps the type bare, without "->".
    if (form == GetterForm::Expression) return result_type;
    // The function form leaves out a unit result, so a Void getter gets no "->".
    if (result_type == "()") return "";
    return fill("-> «type»"_t, {{"type", result_type}});
}

Result<GetterText> group_getter_text(const Result<TypeText>& group_type, Side side, GetterForm form) {
    // A group's getter carries the 'a lifetime of the side and converts the layout member into the
    // group's type. A group never has a default declaration.
    std::string type = TRY(leaf_text(group_type, Leaf::of(side, "'a")));
    std::string body = fill("self.«member».into()"_t, {{"member", layout_member(side)}});
    return GetterText{written_type(std::move(type), form), line(body), std::nullopt};
}

}  // namespace

Result<GetterText> getter_text(const GeneratorContext& ctx, const FieldModel& field, Side side, GetterForm form) {
    // This overload computes the field's type text itself; the other overload lets a caller pass a
    // type text it already holds.
    return getter_text(ctx, field, field_type_text(ctx, field), side, form);
}

Result<GetterText> getter_text(const GeneratorContext& ctx, const FieldModel& field,
                               const Result<TypeText>& field_type, Side side, GetterForm form) {
    // Groups return before their defaults and the option annotation are looked at.
    if (TRY(field_kind(field.reader)) == schema::Field::GROUP) return group_getter_text(field_type, side, form);

    auto type = field.type;
    std::string value_type = TRY(leaf_text(field_type, Leaf::of(side, "'a")));
    // The default's kind is checked only so that an unreadable default fails here; the kind itself
    // is not used.
    TRY(value_kind(field.default_value));
    std::string_view field_name = TRY(field.name);
    bool option = TRY(is_option_field(field));
    // An optional field's result type wraps this Option: a text field gives
    // capnp::Result<Option<…>>.
    if (option) value_type = fill("Option<«type»>"_t, {{"type", value_type}});

    TypeKind kind = TRY(type_kind(type));
    ResultType result = TRY(result_type(ctx, type, field_type, kind, value_type));
    ReadExpression expression =
        TRY(read_expression(ctx, field, kind, value_type, field_name, side, form));

    // option_body tests the same pointer offset that the read expression reads.
    FormattedText body = option ? option_body(layout_member(side), field.offset(), expression.text,
                                              result.comes)
                                : line(expression.text);
    return GetterText{written_type(std::move(result.text), form), std::move(body),
                      std::move(expression.default_)};
}

std::string primitive_case(std::string_view prim_type, std::string_view member, uint32_t offset,
                           std::string_view default_mask) {
    // Here "0" means a zero integer or +0.0, which read the same as an unset field, so no mask is
    // passed.
    if (default_mask == "0") {
        return fill("self.«member».get_data_field::<«prim_type»>(«offset»)"_t,
                    {{"member", member}, {"prim_type", prim_type}, {"offset", offset}});
    }
    return fill("self.«member».get_data_field_mask::<«prim_type»>(«offset», «mask»)"_t,
                {{"member", member}, {"prim_type", prim_type}, {"offset", offset}, {"mask", default_mask}});
}

// The annotation may appear more than once; any match counts. A field without it is plain,
// whatever its kind.
Result<bool> is_option_field(const FieldModel& field) {
    bool annotated = false;
    for (auto annotation : field.annotations) {
        if (annotation.getId() == OPTION_ANNOTATION_ID) annotated = true;
    }
    if (!annotated) return false;
    if (TRY(field_kind(field.reader)) != schema::Field::SLOT) return fail(std::string(OPTION_MESSAGE));
    TypeKind kind = TRY(type_kind(field.type));
    // Only pointer kinds other than interface may be optional, and only as slots.
    if (!is_pointer_kind(kind) || kind == schema::Type::INTERFACE) return fail(std::string(OPTION_MESSAGE));
    return true;
}

// Gives the mask text of a bool or number default, or nothing when the default is false or zero.
// Other kinds fail.
Result<std::optional<std::string>> prim_default(schema::Value::Reader value) {
    switch (TRY(value_kind(value))) {
        case schema::Value::BOOL:
            if (value.getBool()) return std::optional<std::string>("true");
            return std::optional<std::string>();
        case schema::Value::INT8:
        case schema::Value::INT16:
        case schema::Value::INT32:
        case schema::Value::INT64:
        case schema::Value::UINT8:
        case schema::Value::UINT16:
        case schema::Value::UINT32:
        case schema::Value::UINT64:
        case schema::Value::FLOAT32:
        case schema::Value::FLOAT64: {
            std::string number = default_number(value);
            if (number == "0") return std::optional<std::string>();
            // A float's default mask is the bits of its value, an integer of the float's width.
            if (value.which() == schema::Value::FLOAT32) return std::optional<std::string>(fill("«bits»u32"_t, {{"bits", number}}));
            if (value.which() == schema::Value::FLOAT64) return std::optional<std::string>(fill("«bits»u64"_t, {{"bits", number}}));
            return std::optional<std::string>(std::move(number));
        }
        // Void, text, data, lists, structs, enums, interfaces and any-pointers are refused as
        // primitive defaults.
        default: return fail("Non-primitive value found where primitive was expected.");
    }
}

}  // namespace tolvane
