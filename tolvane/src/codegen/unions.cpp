/*
 * The has-test and union generators go straight to panic naming themselves; none of their
 * arguments, the reader flag included, is read.
 */
#include "codegen/unions.h"

namespace tolvane {

Result<FormattedText> generate_haser(uint32_t, std::string_view, schema::Field::Reader, bool) { panic("generate_haser not built yet"); }
Result<UnionText> generate_union(const GeneratorContext&, uint32_t, const std::vector<schema::Field::Reader>&, bool, const TypeParameterTexts&) { panic("generate_union not built yet"); }

}  // namespace tolvane
