// A schema const: one `pub const` line for scalars, text, data and enums, a
// static word-array reader for lists and structs.
#include <algorithm>

#include "base/unicode.h"
#include "emit/doc_comment.h"
#include "types/literals.h"
#include "emit/constants.h"
#include "types/codegen_types.h"
#include "types/pointer_constants.h"

namespace tolvane {

namespace {

// Type and Value are unions over the same kinds, numbered alike.
static_assert(static_cast<unsigned>(schema::Value::ANY_POINTER) == static_cast<unsigned>(schema::Type::ANY_POINTER));

// `where` is the call, where the template is written (for the template trace).
FormattedText scalar(const Template& tmpl, std::string_view name, std::string_view value,
                     std::source_location where = std::source_location::current()) {
    return render(tmpl, {{"NAME", name}, {"v", value}}, where);
}

// A data or text constant whose literal would be more than 1 MiB of text (an
// embedded file, which may be larger than the rest of the request) is
// written over many lines, a produced block made a block of lines at a time
// while the module is written, so a run never holds the whole literal:
//   pub const BLOB: &[u8] = &[
//       0, 1, 2, …,
//   ];
//   pub const TEXT: &str = concat!(
//       "…",
//   );
constexpr size_t HELD_LITERAL = 1 << 20;
constexpr size_t BYTES_PER_LINE = 32;
constexpr size_t TEXT_BYTES_PER_LINE = 96;  // or a little less: lines end between characters
constexpr size_t LINES_PER_BLOCK = 4096;

// Hands `lines` (each made by `make` from the next slice of `length` bytes,
// `step(at)` long) to `put` a block at a time.
template <class Step, class Make>
Result<> put_lines(size_t length, Step&& step, Make&& make, const FormattedText::Put& put) {
    FormattedText block;
    size_t lines = 0;
    for (size_t at = 0; at < length;) {
        size_t next = step(at);
        block.push(line(make(at, next)));
        at = next;
        if (++lines == LINES_PER_BLOCK) {
            TRY_VOID(put(block));
            block = FormattedText();
            lines = 0;
        }
    }
    return put(block);
}

FormattedText streamed_data(std::string_view name, capnp::Data::Reader data) {
    auto lines = FormattedText::produced([data](const FormattedText::Put& put) -> Result<> {
        return put_lines(
            data.size(), [&](size_t at) { return std::min(data.size(), at + BYTES_PER_LINE); },
            [&](size_t at, size_t next) { return data_items({data.begin() + at, next - at}) + ","; }, put);
    });
    return render(R"(pub const «NAME»: &[u8] = &[
    «lines»
];)"_t, {{"NAME", name}, {"lines", std::move(lines)}});
}

FormattedText streamed_text(std::string_view name, std::string_view text) {
    auto lines = FormattedText::produced([text](const FormattedText::Put& put) -> Result<> {
        auto step = [&](size_t at) {
            size_t next = at;
            while (next < text.size()) {
                char32_t c;
                size_t length = std::max<size_t>(1, unicode::decode_utf8(text, next, c));
                if (next > at && next + length - at > TEXT_BYTES_PER_LINE) break;
                next += length;
            }
            return next;
        };
        return put_lines(
            text.size(), step,
            [&](size_t at, size_t next) { return rust_string_literal(text.substr(at, next - at)) + ","; }, put);
    });
    return render(R"(pub const «NAME»: &str = concat!(
    «lines»
);)"_t, {{"NAME", name}, {"lines", std::move(lines)}});
}

// pub const NAME: path::Kind = path::Kind::Variant;
Result<FormattedText> enum_constant(const GeneratorContext& ctx, std::string_view name, schema::Type::Reader type,
                                    uint16_t value) {
    uint64_t type_id = type.getEnum().getTypeId();
    auto found = ctx.node_map.find(type_id);
    if (found == ctx.node_map.end() || found->second.which() != schema::Node::ENUM) {
        return fail("bad enum type ID: " + std::to_string(type_id));
    }
    const auto& enumerants = found->second.enumerants;
    if (value >= enumerants.size()) return fail("enumerant out of range: " + std::to_string(value));
    std::string_view enumerant_name = TRY(enumerants[value].name);
    std::string variant = TRY(enumerant_variant_name(enumerant_name));
    std::string path = TRY(type_string(ctx, type, Leaf::owned()));
    return render("pub const «NAME»: «T» = «T»::«variant»;"_t, {{"NAME", name}, {"T", path}, {"variant", variant}});
}

Result<FormattedText> constant_item(const GeneratorContext& ctx, std::string_view name, schema::Type::Reader type,
                                    schema::Value::Reader value) {
    switch (value.which()) {
        case schema::Value::VOID: return render("pub const «NAME»: () = ();"_t, {{"NAME", name}});
        case schema::Value::BOOL:
            return scalar("pub const «NAME»: bool = «v»;"_t, name, value.getBool() ? "true" : "false");
        case schema::Value::INT8: return scalar("pub const «NAME»: i8 = «v»;"_t, name, std::to_string(value.getInt8()));
        case schema::Value::INT16: return scalar("pub const «NAME»: i16 = «v»;"_t, name, std::to_string(value.getInt16()));
        case schema::Value::INT32: return scalar("pub const «NAME»: i32 = «v»;"_t, name, std::to_string(value.getInt32()));
        case schema::Value::INT64: return scalar("pub const «NAME»: i64 = «v»;"_t, name, std::to_string(value.getInt64()));
        case schema::Value::UINT8: return scalar("pub const «NAME»: u8 = «v»;"_t, name, std::to_string(value.getUint8()));
        case schema::Value::UINT16:
            return scalar("pub const «NAME»: u16 = «v»;"_t, name, std::to_string(value.getUint16()));
        case schema::Value::UINT32:
            return scalar("pub const «NAME»: u32 = «v»;"_t, name, std::to_string(value.getUint32()));
        case schema::Value::UINT64:
            return scalar("pub const «NAME»: u64 = «v»;"_t, name, std::to_string(value.getUint64()));
        case schema::Value::FLOAT32:
            return scalar("pub const «NAME»: f32 = «v»;"_t, name, float_literal(value.getFloat32()));
        case schema::Value::FLOAT64:
            return scalar("pub const «NAME»: f64 = «v»;"_t, name, float_literal(value.getFloat64()));
        case schema::Value::TEXT: {
            std::string_view text = TRY(read_text(value.getText(), TextRole::Text));
            if (text.size() > HELD_LITERAL) return streamed_text(name, text);
            return scalar("pub const «NAME»: &str = «v»;"_t, name, rust_string_literal(text));
        }
        case schema::Value::DATA: {
            auto data = value.getData();
            // Up to five bytes of text for each: "255, ".
            if (data.size() > HELD_LITERAL / 5) return streamed_data(name, data);
            return scalar("pub const «NAME»: &[u8] = &«v»;"_t, name, data_literal({data.begin(), data.size()}));
        }
        case schema::Value::LIST: return generate_pointer_constant(ctx, name, type, value.getList());
        case schema::Value::ENUM: return enum_constant(ctx, name, type, value.getEnum());
        case schema::Value::STRUCT: return generate_pointer_constant(ctx, name, type, value.getStruct());
        case schema::Value::INTERFACE: return unimplemented("interface constants");
        case schema::Value::ANY_POINTER: return unimplemented("anypointer constants");
    }
    panic("constant kind " + std::to_string(value.which()) + " passed the kind check");
}

}  // namespace

Result<FormattedText> generate_const(const GeneratorContext& ctx, const NodeView& view) {
    std::string name = snake_to_upper_case(TRY(ctx.get_last_name(view.id)));
    schema::Type::Reader type = view.node.type;
    schema::Value::Reader value = view.node.value;
    // The two unions list the same kinds in the same order.
    auto kind = static_cast<unsigned>(TRY(type_kind(type)));
    if (kind != static_cast<unsigned>(TRY(value_kind(value)))) return fail("type does not match value");
    FormattedText text = TRY(doc_comment(view.node.doc));
    text.push(TRY(constant_item(ctx, name, type, value)));
    return text;
}

}  // namespace tolvane
