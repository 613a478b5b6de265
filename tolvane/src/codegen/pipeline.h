// Pipeline getters: the member of a struct's Pipeline that reaches a field
// before the call that fills it has returned.
#pragma once

#include "codegen/context.h"
#include "codegen/formatted_text.h"

namespace tolvane {

// The getter of a struct, anyPointer, interface or group field; empty for
// the other kinds, which cannot be pipelined.
Result<FormattedText> generate_pipeline_getter(const GeneratorContext& ctx, schema::Field::Reader field);

}  // namespace tolvane
