/*
 * The setter and the group-zeroing generator go straight to panic naming themselves, without
 * reading their arguments or touching the bool reference.
 */
#include "codegen/setters.h"

namespace tolvane {

Result<FormattedText> generate_setter(const GeneratorContext&, uint32_t, std::string_view, schema::Field::Reader) { panic("generate_setter not built yet"); }
Result<FormattedText> zero_fields_of_group(const GeneratorContext&, uint64_t, bool&) { panic("zero_fields_of_group not built yet"); }

}  // namespace tolvane
