// Pipeline getters: the member of a struct's Pipeline that reaches a field
// before the call that fills it has returned.
#pragma once

#include <string_view>

#include "model/context.h"
#include "base/formatted_text.h"
#include "types/codegen_types.h"
#include "types/generics.h"

namespace tolvane {

// The getter of a struct, anyPointer, interface or group field; empty for
// the other kinds, which cannot be pipelined.
Result<FormattedText> generate_pipeline_getter(const GeneratorContext& ctx, const FieldModel& field);
// The same with the field's styled name and type text made already (field_type_text).
Result<FormattedText> generate_pipeline_getter(const GeneratorContext& ctx, const FieldModel& field,
                                               std::string_view styled_name, const Result<TypeText>& field_type);

// Adds the parameters that the getter's type needs to be `Owned` (see
// params_owned_by_type); the Pipeline impl bounds them so.
Result<> add_params_owned_by_pipeline_getter(const GeneratorContext& ctx, const FieldModel& field,
                                             UsedParams& owned);

}  // namespace tolvane
