/*
 * Generates the Rust text of a struct field's write accessors: `set_«name»`, `init_«name»` and,
 * for a type parameter, `initn_«name»`. `generate_setter` builds the union `select` statement, and
 * `field_accessors` sends a group to `group_accessors` and any other field to `slot_accessors`.
 * `slot_accessors` sorts the field's type into a `SetterRow` and builds an `Accessors` record
 * whose optional parts say which functions exist. Those parts are then rendered in a fixed order,
 * each after the field's doc comment. A group gets only an initialiser. Its body comes from
 * `zero_fields`, which walks the group's fields recursively to reset them and decides whether the
 * initialiser needs `mut self`.
 */
#include "emit/setters.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "emit/doc_comment.h"
#include "emit/getters.h"
#include "types/codegen_types.h"
#include "types/generics.h"

namespace tolvane {

namespace {

// Which accessors a slot gets, by the kind of its type.
enum class SetterRow { Void, Bool, Primitive, Enum, Text, Data, List, Struct, Interface, AnyPointer, TypeParameter };

// What an anyPointer stands for: any pointer, or a type parameter.
enum class Pointee { Any, TypeParameter };

// Only ANY_POINTER looks at `pointee`. For example INT32 gives Primitive, and ANY_POINTER with
// `Pointee::TypeParameter` gives TypeParameter.
SetterRow setter_row(schema::Type::Which kind, Pointee pointee) {
    switch (kind) {
        case schema::Type::VOID: return SetterRow::Void;
        case schema::Type::BOOL: return SetterRow::Bool;
        case schema::Type::INT8:
        case schema::Type::INT16:
        case schema::Type::INT32:
        case schema::Type::INT64:
        case schema::Type::UINT8:
        case schema::Type::UINT16:
        case schema::Type::UINT32:
        case schema::Type::UINT64:
        case schema::Type::FLOAT32:
        case schema::Type::FLOAT64: return SetterRow::Primitive;
        case schema::Type::ENUM: return SetterRow::Enum;
        case schema::Type::TEXT: return SetterRow::Text;
        case schema::Type::DATA: return SetterRow::Data;
        case schema::Type::LIST: return SetterRow::List;
        case schema::Type::STRUCT: return SetterRow::Struct;
        case schema::Type::INTERFACE: return SetterRow::Interface;
        case schema::Type::ANY_POINTER:
            return pointee == Pointee::TypeParameter ? SetterRow::TypeParameter : SetterRow::AnyPointer;
    }
    // Reached only for a value outside the listed enumerators, since the switch has no default; a
    // new kind must be added above or it panics here.
    panic("unrecognized type kind " + std::to_string(static_cast<unsigned>(kind)));
}

// A list is set from any input for its owned type when its elements are
// plain values or texts, else from a reader of the list.
bool list_set_from_input(schema::Type::Which element_kind) {
    // For example List(Int32) or List(Text) gives true, so the setter takes `impl
    // SetterInput<Owned>`; List(Struct) or List(List(..)) gives false, so it takes a `Reader<'_>`.
    switch (element_kind) {
        case schema::Type::DATA:
        case schema::Type::LIST:
        case schema::Type::STRUCT:
        case schema::Type::INTERFACE:
        case schema::Type::ANY_POINTER: return false;
        default: return true;
    }
}

// Whether a setter answers with a result.
enum class SetterReturns { Nothing, Result };

// `set_«name»(&mut self, «param»: «input_type»)`.
struct Setter {
    // The parameter's type text, placed verbatim after `«param»: `.
    std::string input_type;
    FormattedText body;
    // Result adds `-> capnp::Result<()>`, for bodies whose last expression has no semicolon and so
    // is the function's value.
    SetterReturns returns = SetterReturns::Nothing;
    // A void setter passes `_value` so the unused parameter in the generated function draws no
    // warning.
    std::string_view param = "value";
};

// `init_«name»(self, «params») -> «builder_type»`.
struct Initialiser {
    std::string builder_type;
    FormattedText body;
    // Parameter list text; empty for struct, any-pointer, type-parameter and group initialisers,
    // whose `init_` takes only `self`.
    std::string_view params;
    SelfBinding self = SelfBinding::Plain;
};

// The write accessors of one field. A type parameter also gets
// `initn_«name»(self, length: u32) -> «sized_builder_type»`.
struct Accessors {
    std::optional<Setter> setter;
    std::optional<Initialiser> initialiser;
    // Present only for a type parameter, and holds the builder type that `initn_` returns.
    std::optional<std::string> sized_builder_type;
};

std::string set_pointer_line(const GeneratorContext& ctx, uint32_t offset) {
    // No trailing semicolon: the call's result is the setter's return value, which is why pointer
    // setters built on this line answer with a Result; `false` is the canonicalize flag.
    return fill("«capnp»::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(«offset»), value, false)"_t,
                {{"capnp", ctx.capnp()}, {"offset", offset}});
}

std::string setter_input(const GeneratorContext& ctx, const std::string& owned) {
    return fill("impl «capnp»::traits::SetterInput<«owned»>"_t, {{"capnp", ctx.capnp()}, {"owned", owned}});
}

// A pointer set from its input, answering with the result.
Setter pointer_setter(const GeneratorContext& ctx, uint32_t offset, std::string input_type) {
    // SetterReturns::Result matches the unterminated `set_pointer_line` expression.
    return Setter{std::move(input_type), line(set_pointer_line(ctx, offset)), SetterReturns::Result};
}

// A void field has nothing to store, so the setter body is empty and there is no initialiser.
Accessors void_accessors() { return {Setter{"()", FormattedText(), SetterReturns::Nothing, "_value"}, {}, {}}; }

Result<Accessors> bool_accessors(const FieldModel& field) {
    uint32_t offset = field.offset();
    // When `prim_default` yields a value, the masked bool setter is emitted with that value as the
    // mask; otherwise the plain one is.
    auto mask = TRY(prim_default(field.default_value));
    return Accessors{Setter{"bool",
                            line(mask ? fill("self.builder.set_bool_field_mask(«offset», value, «mask»);"_t,
                                             {{"offset", offset}, {"mask", *mask}})
                                      : fill("self.builder.set_bool_field(«offset», value);"_t, {{"offset", offset}}))},
                     {},
                     {}};
}

Result<Accessors> primitive_accessors(const FieldModel& field, const Result<TypeText>& field_type) {
    uint32_t offset = field.offset();
    // The primitive's Rust name serves both as the setter's input type and as the turbofish of
    // `set_data_field`.
    std::string prim = TRY(leaf_text(field_type, Leaf::reader("'a")));
    auto mask = TRY(prim_default(field.default_value));
    FormattedText body = line(mask ? fill("self.builder.set_data_field_mask::<«prim»>(«offset», value, «mask»);"_t,
                                          {{"prim", prim}, {"offset", offset}, {"mask", *mask}})
                                   : fill("self.builder.set_data_field::<«prim»>(«offset», value);"_t,
                                          {{"prim", prim}, {"offset", offset}}));
    return Accessors{Setter{std::move(prim), std::move(body)}, {}, {}};
}

Result<Accessors> enum_accessors(const GeneratorContext& ctx, const FieldModel& field) {
    uint32_t offset = field.offset();
    std::string input_type = ctx.get_qualified_module(field.type.getEnum().getTypeId());
    // Without an explicit default the ordinal is written unmasked through `value as u16`.
    if (!field.had_explicit_default()) {
        return Accessors{
            Setter{std::move(input_type),
                   line(fill("self.builder.set_data_field::<u16>(«offset», value as u16);"_t, {{"offset", offset}}))},
            {},
            {}};
    }
    auto value = field.default_value;
    // An explicit default must be an Enum value; its ordinal becomes the mask of the masked write.
    if (TRY(value_kind(value)) != schema::Value::ENUM) return fail("enum default not an Enum");
    return Accessors{Setter{std::move(input_type),
                            line(fill("self.builder.set_data_field_mask::<u16>(«offset», value as u16, «ordinal»);"_t,
                                      {{"offset", offset}, {"ordinal", value.getEnum()}}))},
                     {},
                     {}};
}

Accessors text_accessors(const GeneratorContext& ctx, uint32_t offset) {
    const std::string& capnp = ctx.capnp();
    // The set line is unwrapped, so the text setter returns nothing, unlike the list, struct and
    // type-parameter setters; `init_` takes a `size: u32` for the text's length.
    return {Setter{fill("impl «capnp»::traits::SetterInput<«capnp»::text::Owned>"_t, {{"capnp", capnp}}),
                   line(fill("«set».unwrap()"_t, {{"set", set_pointer_line(ctx, offset)}}))},
            Initialiser{fill("«capnp»::text::Builder<'a>"_t, {{"capnp", capnp}}),
                        line(fill("self.builder.get_pointer_field(«offset»).init_text(size)"_t, {{"offset", offset}})),
                        "size: u32"},
            {}};
}

Accessors data_accessors(const GeneratorContext& ctx, uint32_t offset) {
    const std::string& capnp = ctx.capnp();
    // Data is set from a `data::Reader` by `set_data` with a terminating semicolon, so this setter
    // also returns nothing.
    return {Setter{fill("«capnp»::data::Reader<'_>"_t, {{"capnp", capnp}}),
                   line(fill("self.builder.reborrow().get_pointer_field(«offset»).set_data(value);"_t, {{"offset", offset}}))},
            Initialiser{fill("«capnp»::data::Builder<'a>"_t, {{"capnp", capnp}}),
                        line(fill("self.builder.get_pointer_field(«offset»).init_data(size)"_t, {{"offset", offset}})),
                        "size: u32"},
            {}};
}

Result<Accessors> list_accessors(const GeneratorContext& ctx, const FieldModel& field, const Result<TypeText>& field_type) {
    uint32_t offset = field.offset();
    schema::Type::Which element_kind = TRY(type_kind(field.type.getList().getElementType()));
    // The choice follows `list_set_from_input` on the element kind; both branches use the same
    // field type text, in owned or reader form.
    std::string input_type = list_set_from_input(element_kind) ? setter_input(ctx, TRY(leaf_text(field_type, Leaf::owned())))
                                                               : TRY(leaf_text(field_type, Leaf::reader("'_")));
    Setter setter = pointer_setter(ctx, offset, std::move(input_type));
    return Accessors{
        std::move(setter),
        Initialiser{TRY(leaf_text(field_type, Leaf::builder("'a"))),
                    line(fill("«capnp»::traits::FromPointerBuilder::init_pointer(self.builder.get_pointer_field(«offset»), size)"_t,
                              {{"capnp", ctx.capnp()}, {"offset", offset}})),
                    "size: u32"},
        {}};
}

Result<Accessors> struct_accessors(const GeneratorContext& ctx, const FieldModel& field, const Result<TypeText>& field_type) {
    uint32_t offset = field.offset();
    // A struct is set by copying from a reader of the same struct.
    Setter setter = pointer_setter(ctx, offset, TRY(leaf_text(field_type, Leaf::reader("'_"))));
    return Accessors{
        std::move(setter),
        Initialiser{TRY(leaf_text(field_type, Leaf::builder("'a"))),
                    line(fill("«capnp»::traits::FromPointerBuilder::init_pointer(self.builder.get_pointer_field(«offset»), 0)"_t,
                              {{"capnp", ctx.capnp()}, {"offset", offset}}))},
        {}};
}

Result<Accessors> interface_accessors(const FieldModel& field, const Result<TypeText>& field_type) {
    // Interfaces get only a setter, which stores the client's hook as a capability; there is no
    // initialiser.
    return Accessors{Setter{TRY(leaf_text(field_type, Leaf::client())),
                            line(fill("self.builder.reborrow().get_pointer_field(«offset»).set_capability(value.client.hook);"_t,
                                      {{"offset", field.offset()}}))},
                     {},
                     {}};
}

Accessors any_pointer_accessors(const GeneratorContext& ctx, uint32_t offset) {
    const std::string& capnp = ctx.capnp();
    // No setter; `init_` clears the pointer and returns the any-pointer builder, which is the
    // body's last expression.
    return {{},
            Initialiser{fill("«capnp»::any_pointer::Builder<'a>"_t, {{"capnp", capnp}}), render(R"(
let mut result = «capnp»::any_pointer::Builder::new(self.builder.get_pointer_field(«offset»));
result.clear();
result
)"_t,
                                                                                              {{"capnp", capnp}, {"offset", offset}})},
            {}};
}

Result<Accessors> type_parameter_accessors(const GeneratorContext& ctx, const FieldModel& field,
                                           const Result<TypeText>& field_type) {
    uint32_t offset = field.offset();
    // Used for both the initialiser and `sized_builder_type`, so it is copied into the first and
    // moved into the second.
    std::string builder_type = TRY(leaf_text(field_type, Leaf::builder("'a")));
    Setter setter = pointer_setter(ctx, offset, setter_input(ctx, TRY(leaf_text(field_type, Leaf::owned()))));
    return Accessors{
        std::move(setter),
        Initialiser{builder_type,
                    line(fill("«capnp»::any_pointer::Builder::new(self.builder.get_pointer_field(«offset»)).init_as()"_t,
                              {{"capnp", ctx.capnp()}, {"offset", offset}}))},
        std::move(builder_type)};
}

Result<Accessors> slot_accessors(const GeneratorContext& ctx, const FieldModel& field, const Result<TypeText>& field_type) {
    schema::Type::Which kind = known_type_kind(field.type);
    // The `&&` means `is_parameter` is consulted, and can fail, only for ANY_POINTER fields.
    Pointee pointee = kind == schema::Type::ANY_POINTER && TRY(is_parameter(field.type)) ? Pointee::TypeParameter
                                                                                          : Pointee::Any;
    switch (setter_row(kind, pointee)) {
        case SetterRow::Void: return void_accessors();
        case SetterRow::Bool: return bool_accessors(field);
        case SetterRow::Primitive: return primitive_accessors(field, field_type);
        case SetterRow::Enum: return enum_accessors(ctx, field);
        case SetterRow::Text: return text_accessors(ctx, field.offset());
        case SetterRow::Data: return data_accessors(ctx, field.offset());
        case SetterRow::List: return list_accessors(ctx, field, field_type);
        case SetterRow::Struct: return struct_accessors(ctx, field, field_type);
        case SetterRow::Interface: return interface_accessors(field, field_type);
        case SetterRow::AnyPointer: return any_pointer_accessors(ctx, field.offset());
        case SetterRow::TypeParameter: return type_parameter_accessors(ctx, field, field_type);
    }
    panic("unrecognized type row");
}

// A group is only initialised: its fields reset, then the builder viewed as the group's.
Result<Accessors> group_accessors(const GeneratorContext& ctx, const FieldModel& field, const Result<TypeText>& group_type) {
    // The reset's self binding is carried to the initialiser, since clearing a pointer field needs
    // `mut self`.
    GroupReset reset = TRY(zero_fields_of_group(ctx, field.group_id()));
    // Appended last so that the conversion of the struct builder into the group's builder type is
    // the function's value.
    reset.statements.append_line(0, "self.builder.into()");
    return Accessors{{}, Initialiser{TRY(leaf_text(group_type, Leaf::builder("'a"))), std::move(reset.statements), "", reset.self}, {}};
}

// `select` switches a union to the field first, or is empty.
FormattedText sized_initialiser(const GeneratorContext& ctx, std::string_view styled_name, uint32_t offset,
                                const FormattedText& select, const std::string& builder_type) {
    // The sized initialiser is laid out like `init_`, with the union select first, and returns a
    // builder sized by `length`.
    return render(R"(
#[inline]
pub fn initn_«styled_name»(self, length: u32) -> «builder_type» {
    «select»
    «capnp»::any_pointer::Builder::new(self.builder.get_pointer_field(«offset»)).initn_as(length)
}
)"_t,
                  {{"styled_name", styled_name},
                   {"builder_type", builder_type},
                   {"select", select},
                   {"capnp", ctx.capnp()},
                   {"offset", offset}});
}

FormattedText setter(const GeneratorContext& ctx, std::string_view styled_name, const FormattedText& select, Setter s) {
    // Empty for SetterReturns::Nothing, leaving `set_` without a return type.
    std::string result = s.returns == SetterReturns::Result ? fill("-> «capnp»::Result<()>"_t, {{"capnp", ctx.capnp()}}) : "";
    return render(R"(
#[inline]
pub fn set_«styled_name»(&mut self, «param»: «input_type») «return» {
    «select»
    «body»
}
)"_t,
                  {{"styled_name", styled_name},
                   {"param", s.param},
                   {"input_type", s.input_type},
                   {"return", result},
                   {"select", select},
                   {"body", std::move(s.body)}});
}

FormattedText initialiser(std::string_view styled_name, const FormattedText& select, Initialiser i) {
    // `«mut»` becomes `mut ` only for SelfBinding::Mutable, placed directly before `self`.
    return render(R"(
#[inline]
pub fn init_«styled_name»(«mut»self, «params») -> «builder_type» {
    «select»
    «body»
}
)"_t,
                  {{"styled_name", styled_name},
                   {"mut", i.self == SelfBinding::Mutable ? "mut " : ""},
                   {"params", i.params},
                   {"builder_type", i.builder_type},
                   {"select", select},
                   {"body", std::move(i.body)}});
}

// The statement that resets one slot of a group, or none for a void slot,
// and how the initialiser must take `self` for it.
struct SlotReset {
    std::string statement;
    SelfBinding self = SelfBinding::Plain;
};

Result<std::optional<SlotReset>> reset_statement(const GeneratorContext& ctx, const FieldModel& field) {
    uint32_t offset = field.offset();
    auto type = field.type;
    // Any pointer is cleared alike, so a type parameter need not be told apart.
    switch (setter_row(known_type_kind(type), Pointee::Any)) {
        // Void slots store nothing, so they contribute no statement and do not affect the self
        // binding.
        case SetterRow::Void: return std::optional<SlotReset>();
        case SetterRow::Bool: return SlotReset{fill("self.builder.set_bool_field(«offset», false);"_t, {{"offset", offset}})};
        case SetterRow::Primitive: {
            std::string prim = TRY(type_string(ctx, type, Leaf::builder("'a")));
            // The prim name doubles as a literal suffix: for `i32` the value is `0i32`, for `f64`
            // it is `0f64`.
            return SlotReset{fill("self.builder.set_data_field::<«prim»>(«offset», 0«prim»);"_t, {{"prim", prim}, {"offset", offset}})};
        }
        case SetterRow::Enum: return SlotReset{fill("self.builder.set_data_field::<u16>(«offset», 0u16);"_t, {{"offset", offset}})};
        case SetterRow::Text:
        case SetterRow::Data:
        case SetterRow::List:
        case SetterRow::Struct:
        case SetterRow::Interface:
        case SetterRow::AnyPointer:
        case SetterRow::TypeParameter:
            // Every pointer kind is cleared through a reborrow of the builder, which is why these
            // rows ask for a mutable self.
            return SlotReset{fill("self.builder.reborrow().get_pointer_field(«offset»).clear();"_t, {{"offset", offset}}),
                             SelfBinding::Mutable};
    }
    panic("unrecognized type row");
}

// Mutable wins: one field that needs `mut self` makes the whole group's initialiser take it.
SelfBinding either_mutable(SelfBinding a, SelfBinding b) {
    return a == SelfBinding::Mutable || b == SelfBinding::Mutable ? SelfBinding::Mutable : SelfBinding::Plain;
}

Result<GroupReset> zero_fields(const GeneratorContext& ctx, uint64_t node_id, unsigned depth) {
    // The depth starts at 0 from `zero_fields_of_group` and rises by one per nested group, so
    // `check_walk_depth` bounds the recursion.
    check_walk_depth(depth, "group fields", node_id);
    const NodeModel& node = ctx.model(node_id);
    if (TRY(node_kind(node.reader)) != schema::Node::STRUCT) return fail("zero_fields_of_group() expected a struct");
    auto node_struct = node.reader.getStruct();

    SelfBinding self = SelfBinding::Plain;
    std::vector<FormattedText> resets;
    // A group holding a union first resets its discriminant to 0, ahead of the field resets.
    if (node_struct.getDiscriminantCount() != 0) {
        resets.push_back(render("self.builder.set_data_field::<u16>(«offset», 0);"_t,
                                {{"offset", node_struct.getDiscriminantOffset()}}));
    }
    // The slot statements among this group's lines. A nested group's resets
    // are not: they are a text of their own, never one of this group's
    // lines, even when they hold a single line with the same words.
    std::vector<std::string> slot_lines;
    for (const auto& field : node.fields) {
        if (TRY(field_kind(field.reader)) == schema::Field::GROUP) {
            // A nested group is reset recursively, and its mutability is folded into this group's.
            GroupReset inner = TRY(zero_fields(ctx, field.group_id(), depth + 1));
            self = either_mutable(self, inner.self);
            resets.push_back(std::move(inner.statements));
            continue;
        }
        auto slot = TRY(reset_statement(ctx, field));
        if (!slot) continue;
        self = either_mutable(self, slot->self);
        // Union members that share a slot reset it once.
        if (std::find(slot_lines.begin(), slot_lines.end(), slot->statement) != slot_lines.end()) continue;
        resets.push_back(line(slot->statement));
        slot_lines.push_back(std::move(slot->statement));
    }
    return GroupReset{FormattedText(std::move(resets)), self};
}

Result<Accessors> field_accessors(const GeneratorContext& ctx, const FieldModel& field, const Result<TypeText>& field_type) {
    // Groups and slots are told apart by the field's kind, read from the reader, so an unreadable
    // kind fails here.
    if (TRY(field_kind(field.reader)) == schema::Field::GROUP) return group_accessors(ctx, field, field_type);
    return slot_accessors(ctx, field, field_type);
}

}  // namespace

Result<FormattedText> generate_setter(const GeneratorContext& ctx, uint32_t discriminant_offset,
                                      std::string_view styled_name, const FieldModel& field) {
    // This overload makes the type text itself and then defers to the one below.
    return generate_setter(ctx, discriminant_offset, styled_name, field, field_type_text(ctx, field));
}

Result<FormattedText> generate_setter(const GeneratorContext& ctx, uint32_t discriminant_offset,
                                      std::string_view styled_name, const FieldModel& field,
                                      const Result<TypeText>& field_type) {
    FormattedText select;
    uint16_t discriminant = field.discriminant();
    // Only union members carry a discriminant. For a member with discriminant 2 and a
    // `discriminant_offset` of 3, `select` is `self.builder.set_data_field::<u16>(3, 2);`, which
    // runs before each accessor's body.
    if (discriminant != schema::Field::NO_DISCRIMINANT) {
        select = render("self.builder.set_data_field::<u16>(«offset», «value»);"_t,
                        {{"offset", discriminant_offset}, {"value", discriminant}});
    }
    Accessors accessors = TRY(field_accessors(ctx, field, field_type));

    // Each accessor carries the field's doc comment.
    FormattedText doc = TRY(doc_comment(field.doc));
    FormattedText result;
    // The output order is `initn_`, `set_`, then `init_`, each present only when its part of
    // `accessors` is.
    if (accessors.sized_builder_type) {
        result.push(doc);
        result.push(sized_initialiser(ctx, styled_name, field.offset(), select, *accessors.sized_builder_type));
    }
    if (accessors.setter) {
        result.push(doc);
        result.push(setter(ctx, styled_name, select, std::move(*accessors.setter)));
    }
    if (accessors.initialiser) {
        result.push(doc);
        result.push(initialiser(styled_name, select, std::move(*accessors.initialiser)));
    }
    return result;
}

Result<GroupReset> zero_fields_of_group(const GeneratorContext& ctx, uint64_t node_id) {
    // Starts the group walk at depth 0.
    return zero_fields(ctx, node_id, 0);
}

}  // namespace tolvane
