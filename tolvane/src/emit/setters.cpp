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

SetterRow setter_row(schema::Type::Which kind, bool is_type_parameter) {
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
        case schema::Type::ANY_POINTER: return is_type_parameter ? SetterRow::TypeParameter : SetterRow::AnyPointer;
    }
    panic("unrecognized type kind " + std::to_string(static_cast<unsigned>(kind)));
}

// A list is set from any input for its owned type when its elements are
// plain values or texts, else from a reader of the list.
bool list_set_from_input(schema::Type::Which element_kind) {
    switch (element_kind) {
        case schema::Type::DATA:
        case schema::Type::LIST:
        case schema::Type::STRUCT:
        case schema::Type::INTERFACE:
        case schema::Type::ANY_POINTER: return false;
        default: return true;
    }
}

// What one field's write accessors are made of.
struct Accessors {
    FormattedText setter_body;
    std::string param = "value";
    std::optional<std::string> reader_type;  // no setter without it
    bool returns_result = false;
    FormattedText init_body;
    std::string_view init_params;
    std::optional<std::string> builder_type;  // no initialiser without it
    bool needs_mut = false;
    FormattedText sized_body;
    std::optional<FormattedText> sized_initialiser;
};

std::string set_pointer_line(const GeneratorContext& ctx, uint32_t offset) {
    return fill("«capnp»::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(«offset»), value, false)"_t,
                {{"capnp", ctx.capnp()}, {"offset", offset}});
}

std::string setter_input(const GeneratorContext& ctx, const std::string& owned) {
    return fill("impl «capnp»::traits::SetterInput<«owned»>"_t, {{"capnp", ctx.capnp()}, {"owned", owned}});
}

Result<> slot_accessors(const GeneratorContext& ctx, std::string_view styled_name, const FieldModel& field,
                        const Result<TypeText>& field_type, Accessors& a) {
    uint32_t offset = field.offset();
    auto type = field.type;
    schema::Type::Which kind = known_type_kind(type);
    bool type_parameter = kind == schema::Type::ANY_POINTER && TRY(is_parameter(type));
    const std::string& capnp = ctx.capnp();

    switch (setter_row(kind, type_parameter)) {
        case SetterRow::Void:
            a.reader_type = "()";
            a.param = "_value";
            break;
        case SetterRow::Bool: {
            a.reader_type = "bool";
            auto mask = TRY(prim_default(field.default_value));
            a.setter_body.append_line(
                0, mask ? fill("self.builder.set_bool_field_mask(«offset», value, «mask»);"_t,
                               {{"offset", offset}, {"mask", *mask}})
                        : fill("self.builder.set_bool_field(«offset», value);"_t, {{"offset", offset}}));
            break;
        }
        case SetterRow::Primitive: {
            std::string prim = TRY(leaf_text(field_type, Leaf::reader("'a")));
            auto mask = TRY(prim_default(field.default_value));
            a.setter_body.append_line(
                0, mask ? fill("self.builder.set_data_field_mask::<«prim»>(«offset», value, «mask»);"_t,
                               {{"prim", prim}, {"offset", offset}, {"mask", *mask}})
                        : fill("self.builder.set_data_field::<«prim»>(«offset», value);"_t,
                               {{"prim", prim}, {"offset", offset}}));
            a.reader_type = std::move(prim);
            break;
        }
        case SetterRow::Enum: {
            a.reader_type = ctx.get_qualified_module(type.getEnum().getTypeId());
            if (!field.had_explicit_default()) {
                a.setter_body.append_line(0, fill("self.builder.set_data_field::<u16>(«offset», value as u16);"_t, {{"offset", offset}}));
                break;
            }
            auto value = field.default_value;
            if (TRY(value_kind(value)) != schema::Value::ENUM) return fail("enum default not an Enum");
            a.setter_body.append_line(0, fill("self.builder.set_data_field_mask::<u16>(«offset», value as u16, «ordinal»);"_t,
                                              {{"offset", offset}, {"ordinal", value.getEnum()}}));
            break;
        }
        case SetterRow::Text:
            a.reader_type = fill("impl «capnp»::traits::SetterInput<«capnp»::text::Owned>"_t, {{"capnp", capnp}});
            a.setter_body.append_line(0, fill("«set».unwrap()"_t, {{"set", set_pointer_line(ctx, offset)}}));
            a.init_params = "size: u32";
            a.builder_type = fill("«capnp»::text::Builder<'a>"_t, {{"capnp", capnp}});
            a.init_body.append_line(0, fill("self.builder.get_pointer_field(«offset»).init_text(size)"_t, {{"offset", offset}}));
            break;
        case SetterRow::Data:
            a.reader_type = fill("«capnp»::data::Reader<'_>"_t, {{"capnp", capnp}});
            a.setter_body.append_line(0, fill("self.builder.reborrow().get_pointer_field(«offset»).set_data(value);"_t, {{"offset", offset}}));
            a.init_params = "size: u32";
            a.builder_type = fill("«capnp»::data::Builder<'a>"_t, {{"capnp", capnp}});
            a.init_body.append_line(0, fill("self.builder.get_pointer_field(«offset»).init_data(size)"_t, {{"offset", offset}}));
            break;
        case SetterRow::List: {
            schema::Type::Which element_kind = TRY(type_kind(type.getList().getElementType()));
            if (list_set_from_input(element_kind)) {
                std::string owned = TRY(leaf_text(field_type, Leaf::owned()));
                a.reader_type = setter_input(ctx, owned);
            } else {
                a.reader_type = TRY(leaf_text(field_type, Leaf::reader("'_")));
            }
            a.setter_body.append_line(0, set_pointer_line(ctx, offset));
            a.returns_result = true;
            a.init_params = "size: u32";
            a.builder_type = TRY(leaf_text(field_type, Leaf::builder("'a")));
            a.init_body.append_line(
                0, fill("«capnp»::traits::FromPointerBuilder::init_pointer(self.builder.get_pointer_field(«offset»), size)"_t,
                        {{"capnp", capnp}, {"offset", offset}}));
            break;
        }
        case SetterRow::Struct:
            a.reader_type = TRY(leaf_text(field_type, Leaf::reader("'_")));
            a.setter_body.append_line(0, set_pointer_line(ctx, offset));
            a.returns_result = true;
            a.builder_type = TRY(leaf_text(field_type, Leaf::builder("'a")));
            a.init_body.append_line(
                0, fill("«capnp»::traits::FromPointerBuilder::init_pointer(self.builder.get_pointer_field(«offset»), 0)"_t,
                        {{"capnp", capnp}, {"offset", offset}}));
            break;
        case SetterRow::Interface:
            a.reader_type = TRY(leaf_text(field_type, Leaf::client()));
            a.setter_body.append_line(0, fill(
                "self.builder.reborrow().get_pointer_field(«offset»).set_capability(value.client.hook);"_t, {{"offset", offset}}));
            break;
        case SetterRow::AnyPointer:
            a.builder_type = fill("«capnp»::any_pointer::Builder<'a>"_t, {{"capnp", capnp}});
            a.init_body.push(render(R"(
let mut result = «capnp»::any_pointer::Builder::new(self.builder.get_pointer_field(«offset»));
result.clear();
result
)"_t,
                                    {{"capnp", capnp}, {"offset", offset}}));
            break;
        case SetterRow::TypeParameter: {
            std::string builder_lt = TRY(leaf_text(field_type, Leaf::builder("'a")));
            a.sized_initialiser = render(R"(
#[inline]
pub fn initn_«styled_name»(self, length: u32) -> «builder_lt» {
    «body»
    «capnp»::any_pointer::Builder::new(self.builder.get_pointer_field(«offset»)).initn_as(length)
}
)"_t,
                                         {{"styled_name", styled_name},
                                          {"builder_lt", builder_lt},
                                          {"body", std::move(a.sized_body)},
                                          {"capnp", capnp},
                                          {"offset", offset}});
            std::string owned = TRY(leaf_text(field_type, Leaf::owned()));
            a.reader_type = setter_input(ctx, owned);
            a.setter_body.append_line(0, set_pointer_line(ctx, offset));
            a.returns_result = true;
            a.builder_type = std::move(builder_lt);
            a.init_body.append_line(
                0, fill("«capnp»::any_pointer::Builder::new(self.builder.get_pointer_field(«offset»)).init_as()"_t,
                        {{"capnp", capnp}, {"offset", offset}}));
            break;
        }
    }
    return {};
}

Result<> group_accessors(const GeneratorContext& ctx, const FieldModel& field, const Result<TypeText>& group_type,
                         Accessors& a) {
    uint64_t group_id = field.group_id();
    a.init_body.push(TRY(zero_fields_of_group(ctx, group_id, a.needs_mut)));
    a.init_body.append_line(0, "self.builder.into()");
    a.builder_type = TRY(leaf_text(group_type, Leaf::builder("'a")));
    return {};
}

FormattedText setter(std::string_view styled_name, const GeneratorContext& ctx, Accessors& a) {
    std::string result = a.returns_result ? fill("-> «capnp»::Result<()>"_t, {{"capnp", ctx.capnp()}}) : "";
    return render(R"(
#[inline]
pub fn set_«styled_name»(&mut self, «param»: «reader_type») «return» {
    «body»
}
)"_t,
                  {{"styled_name", styled_name},
                   {"param", a.param},
                   {"reader_type", *a.reader_type},
                   {"return", result},
                   {"body", std::move(a.setter_body)}});
}

FormattedText initialiser(std::string_view styled_name, Accessors& a) {
    return render(R"(
#[inline]
pub fn init_«styled_name»(«mut»self, «init_params») -> «builder_type» {
    «body»
}
)"_t,
                  {{"styled_name", styled_name},
                   {"mut", a.needs_mut ? "mut " : ""},
                   {"init_params", a.init_params},
                   {"builder_type", *a.builder_type},
                   {"body", std::move(a.init_body)}});
}

// The statement that resets one slot of a group, or none for a void slot.
Result<std::optional<std::string>> reset_statement(const GeneratorContext& ctx, const FieldModel& field,
                                                   bool& needs_mut) {
    uint32_t offset = field.offset();
    auto type = field.type;
    switch (setter_row(known_type_kind(type), false)) {
        case SetterRow::Void: return std::optional<std::string>();
        case SetterRow::Bool: return fill("self.builder.set_bool_field(«offset», false);"_t, {{"offset", offset}});
        case SetterRow::Primitive: {
            std::string prim = TRY(type_string(ctx, type, Leaf::builder("'a")));
            return fill("self.builder.set_data_field::<«prim»>(«offset», 0«prim»);"_t, {{"prim", prim}, {"offset", offset}});
        }
        case SetterRow::Enum: return fill("self.builder.set_data_field::<u16>(«offset», 0u16);"_t, {{"offset", offset}});
        case SetterRow::Text:
        case SetterRow::Data:
        case SetterRow::List:
        case SetterRow::Struct:
        case SetterRow::Interface:
        case SetterRow::AnyPointer:
        case SetterRow::TypeParameter:
            needs_mut = true;
            return fill("self.builder.reborrow().get_pointer_field(«offset»).clear();"_t, {{"offset", offset}});
    }
    panic("unrecognized type row");
}

Result<FormattedText> zero_fields(const GeneratorContext& ctx, uint64_t node_id, bool& needs_mut, unsigned depth) {
    check_walk_depth(depth, "group fields", node_id);
    const NodeModel& node = ctx.model(node_id);
    if (TRY(node_kind(node.reader)) != schema::Node::STRUCT) return fail("zero_fields_of_group() expected a struct");
    auto node_struct = node.reader.getStruct();

    std::vector<FormattedText> resets;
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
            resets.push_back(TRY(zero_fields(ctx, field.group_id(), needs_mut, depth + 1)));
            continue;
        }
        auto statement = TRY(reset_statement(ctx, field, needs_mut));
        if (!statement) continue;
        // Union members that share a slot reset it once.
        if (std::find(slot_lines.begin(), slot_lines.end(), *statement) != slot_lines.end()) continue;
        resets.push_back(line(*statement));
        slot_lines.push_back(std::move(*statement));
    }
    return FormattedText(std::move(resets));
}

}  // namespace

Result<FormattedText> generate_setter(const GeneratorContext& ctx, uint32_t discriminant_offset,
                                      std::string_view styled_name, const FieldModel& field) {
    return generate_setter(ctx, discriminant_offset, styled_name, field, field_type_text(ctx, field));
}

Result<FormattedText> generate_setter(const GeneratorContext& ctx, uint32_t discriminant_offset,
                                      std::string_view styled_name, const FieldModel& field,
                                      const Result<TypeText>& field_type) {
    Accessors a;
    uint16_t discriminant = field.discriminant();
    if (discriminant != schema::Field::NO_DISCRIMINANT) {
        std::string select = fill("self.builder.set_data_field::<u16>(«offset», «value»);"_t,
                                  {{"offset", discriminant_offset}, {"value", discriminant}});
        a.setter_body.append_line(0, select);
        a.init_body.append_line(0, select);
        a.sized_body.append_line(0, select);
    }

    if (TRY(field_kind(field.reader)) == schema::Field::GROUP) {
        TRY_VOID(group_accessors(ctx, field, field_type, a));
    } else {
        TRY_VOID(slot_accessors(ctx, styled_name, field, field_type, a));
    }

    // Each accessor carries the field's doc comment.
    FormattedText doc = TRY(doc_comment(field.doc));
    FormattedText result;
    if (a.sized_initialiser) {
        result.push(doc);
        result.push(std::move(*a.sized_initialiser));
    }
    if (a.reader_type) {
        result.push(doc);
        result.push(setter(styled_name, ctx, a));
    }
    if (a.builder_type) {
        result.push(doc);
        result.push(initialiser(styled_name, a));
    }
    return result;
}

Result<FormattedText> zero_fields_of_group(const GeneratorContext& ctx, uint64_t node_id, bool& needs_mut) {
    return zero_fields(ctx, node_id, needs_mut, 0);
}

}  // namespace tolvane
