// Unions and their which-enums, and has-tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/context.h"
#include "base/formatted_text.h"
#include "types/codegen_types.h"
#include "types/generics.h"

namespace tolvane {

Result<FormattedText> generate_haser(uint32_t discriminant_offset, std::string_view styled_name,
                                     const FieldModel& field, Side side);

struct UnionText {
    FormattedText definition;   // pub enum Which... { ... }
    FormattedText which;        // the `which` function
    FormattedText alias;        // pub type WhichReader... = Which...;
    std::vector<FormattedText> defaults;
};

// `field_types` holds the type texts of all the struct's fields, by field index.
Result<UnionText> generate_union(const GeneratorContext& ctx, uint32_t discriminant_offset,
                                 const std::vector<const FieldModel*>& fields,
                                 const std::vector<Result<TypeText>>& field_types, Side side,
                                 const TypeParameterTexts& params);

// "Which", or "Which<A0,A1>" over the parameters bound to borrowing members.
std::string which_enum_name(const std::vector<std::string>& type_parameters);
// Whether the Which enum has parameters of its own.
enum class WhichForm { Plain, Generic };
// "WhichReader", or "WhichBuilder<'a,T>" keeping the struct's parameters
// (in their order) that the members use.
std::string which_alias_name(Side side, WhichForm form, const std::vector<std::string>& param_names,
                             const UsedParams& used);

}  // namespace tolvane
