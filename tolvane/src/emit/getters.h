// Field getters: result types, read expressions and default values; plus the
// small renderings other accessors quote (option test, default masks, ids).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/context.h"
#include "base/formatted_text.h"
#include "types/codegen_types.h"

namespace tolvane {

struct GetterText {
    std::string type;                       // "-> «type»" (function form) or the plain type
    FormattedText body;                     // one Line, or the five-element option group
    std::optional<FormattedText> default_;  // the word array of an explicit pointer default
};

// How a getter is written: as the body and "-> «type»" of a get_ function,
// or as the expression and plain type that a which-arm holds.
enum class GetterForm { Function, Expression };

Result<GetterText> getter_text(const GeneratorContext& ctx, const FieldModel& field, Side side, GetterForm form);
// The same with the field's type text made already (field_type_text).
Result<GetterText> getter_text(const GeneratorContext& ctx, const FieldModel& field,
                               const Result<TypeText>& field_type, Side side, GetterForm form);

// self.«member».get_data_field::<«prim_type»>(«offset») or, for a mask other
// than "0", self.«member».get_data_field_mask::<«prim_type»>(«offset», «mask»).
std::string primitive_case(std::string_view prim_type, std::string_view member, uint32_t offset,
                           std::string_view default_mask);

Result<bool> is_option_field(const FieldModel& field);
// The mask text of a primitive default ("true", "-1", "1065353216u32"), none for zero.
Result<std::optional<std::string>> prim_default(schema::Value::Reader value);

}  // namespace tolvane
