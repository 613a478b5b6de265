// The field-type and annotation-type functions of a node's private module,
// and the member tables of a struct.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/context.h"
#include "base/formatted_text.h"
#include "types/codegen_types.h"

namespace tolvane {

Result<FormattedText> generate_get_field_types(const GeneratorContext& ctx, const NodeModel& node);
// The same around the match arms of the fields (field_type_arm), made
// already, and with the struct's parameter texts; an empty `arms` gives the
// function of a struct without fields.
Result<FormattedText> generate_get_field_types(const GeneratorContext& ctx, const NodeModel& node,
                                               FormattedText arms, const TypeParameterTexts& texts);
// The match arm of a field in get_field_types: its type, or, when rustc would
// instantiate the function through it for ever larger arguments, its type
// with every parameter unbound.
Result<std::string> field_type_arm(const GeneratorContext& ctx, const NodeModel& node, const FieldModel& field,
                                   const Result<TypeText>& field_type);
Result<FormattedText> generate_get_annotation_types(const GeneratorContext& ctx, const NodeModel& node);
Result<FormattedText> generate_get_annotation_types(const GeneratorContext& ctx, const NodeModel& node,
                                                    const TypeParameterTexts& texts);
Result<std::string> annotation_branch(const GeneratorContext& ctx, schema::Annotation::Reader annotation,
                                      std::optional<uint16_t> child_index, uint32_t index);

// NONUNION_MEMBERS and MEMBERS_BY_DISCRIMINANT.
Result<FormattedText> generate_members_by_discriminant(const NodeModel& node);
// MEMBERS_BY_NAME.
Result<FormattedText> generate_members_by_name(const NodeModel& node);

}  // namespace tolvane
