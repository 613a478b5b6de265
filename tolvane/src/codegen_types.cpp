/*
 * Defines the type-text, parameter-test, branding and type-parameter helpers declared in
 * codegen_types.h; all five go straight to panic with a message naming the function, so no type
 * path or parameter text is produced here.
 */
#include "codegen_types.h"

namespace tolvane {

Result<std::string> type_string(const GeneratorContext&, schema::Type::Reader, const Leaf&) { panic("type_string not built yet"); }
Result<bool> is_parameter(schema::Type::Reader) { panic("is_parameter not built yet"); }
Result<std::string> do_branding(const GeneratorContext&, uint64_t, schema::Brand::Reader, const Leaf&, std::string_view) { panic("do_branding not built yet"); }
std::vector<std::string> get_type_parameters(const GeneratorContext&, uint64_t) { panic("get_type_parameters not built yet"); }
TypeParameterTexts parameters_texts(const GeneratorContext&, schema::Node::Reader) { panic("parameters_texts not built yet"); }

}  // namespace tolvane
