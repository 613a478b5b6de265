/*
 * Defines the field-type, annotation-type and annotation-branch generators; every call goes to
 * panic with a message naming its function, and the unnamed parameters are never read.
 */
#include "codegen/introspection.h"

namespace tolvane {

Result<FormattedText> generate_get_field_types(const GeneratorContext&, schema::Node::Reader) { panic("generate_get_field_types not built yet"); }
Result<FormattedText> generate_get_annotation_types(const GeneratorContext&, schema::Node::Reader) { panic("generate_get_annotation_types not built yet"); }
Result<std::string> annotation_branch(const GeneratorContext&, schema::Annotation::Reader, std::optional<uint16_t>, uint32_t) { panic("annotation_branch not built yet"); }

}  // namespace tolvane
