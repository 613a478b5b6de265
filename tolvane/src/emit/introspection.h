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
// The same with the type texts of the struct's fields (field_type_texts) and
// its parameter texts made already.
Result<FormattedText> generate_get_field_types(const GeneratorContext& ctx, const NodeModel& node,
                                               const std::vector<Result<TypeText>>& field_types,
                                               const TypeParameterTexts& texts);
// The same around arms given as a text (a struct streamed field by field
// hands over a marker of DeferredParts); there must be at least one field.
Result<FormattedText> generate_get_field_types_around(const GeneratorContext& ctx, const NodeModel& node,
                                                      FormattedText arms, const TypeParameterTexts& texts);
// The match arm of field `index` in get_field_types.
Result<std::string> field_type_arm(const GeneratorContext& ctx, unsigned index, const Result<TypeText>& field_type);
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
