// Unions and their which-enums, has-tests, and pipeline getters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/context.h"
#include "codegen/formatted_text.h"
#include "codegen_types.h"

namespace tolvane {

Result<FormattedText> generate_haser(uint32_t discriminant_offset, std::string_view styled_name,
                                     schema::Field::Reader field, bool reader);

struct UnionText {
    FormattedText definition;   // pub enum Which... { ... }
    FormattedText which;        // the `which` function
    FormattedText alias;        // pub type WhichReader... = Which...;
    std::vector<FormattedText> defaults;
};

Result<UnionText> generate_union(const GeneratorContext& ctx, uint32_t discriminant_offset,
                                 const std::vector<schema::Field::Reader>& fields, bool reader,
                                 const TypeParameterTexts& params);

Result<FormattedText> generate_pipeline_getter(const GeneratorContext& ctx, schema::Field::Reader field);

}  // namespace tolvane
