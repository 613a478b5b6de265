// Field setters and initialisers, and the resets of a group's fields.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/context.h"
#include "base/formatted_text.h"
#include "types/codegen_types.h"

namespace tolvane {

Result<FormattedText> generate_setter(const GeneratorContext& ctx, uint32_t discriminant_offset,
                                      std::string_view styled_name, const FieldModel& field);
// The same with the field's type text made already (field_type_text).
Result<FormattedText> generate_setter(const GeneratorContext& ctx, uint32_t discriminant_offset,
                                      std::string_view styled_name, const FieldModel& field,
                                      const Result<TypeText>& field_type);

// How an initialiser takes `self`: clearing a pointer field reborrows the
// builder, which needs `mut self`.
enum class SelfBinding { Plain, Mutable };

// The statements that reset every field of a group, and how the group's
// initialiser must take `self` for them.
struct GroupReset {
    FormattedText statements;
    SelfBinding self = SelfBinding::Plain;
};
Result<GroupReset> zero_fields_of_group(const GeneratorContext& ctx, uint64_t node_id);

}  // namespace tolvane
