/*
 * Defines the getter helpers from codegen/getters.h; each one goes straight to panic with a
 * message naming itself, and none reads its arguments, which are left unnamed.
 */
#include "codegen/getters.h"

namespace tolvane {

Result<GetterText> getter_text(const GeneratorContext&, schema::Field::Reader, bool, bool) { panic("getter_text not built yet"); }
std::string primitive_case(std::string_view, std::string_view, uint32_t, std::string_view) { panic("primitive_case not built yet"); }
Result<bool> is_option_field(schema::Field::Reader) { panic("is_option_field not built yet"); }
Result<std::optional<std::string>> prim_default(schema::Value::Reader) { panic("prim_default not built yet"); }
std::string format_u64(uint64_t) { panic("format_u64 not built yet"); }

}  // namespace tolvane
