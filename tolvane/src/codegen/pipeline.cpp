/*
 * The pipeline getter goes straight to panic naming itself; context and field are unread.
 */
#include "codegen/unions.h"

namespace tolvane {

Result<FormattedText> generate_pipeline_getter(const GeneratorContext&, schema::Field::Reader) { panic("generate_pipeline_getter not built yet"); }

}  // namespace tolvane
