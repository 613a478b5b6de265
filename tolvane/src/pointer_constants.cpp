#include "pointer_constants.h"

namespace tolvane {

Result<FormattedText> node_word_array_declaration(const GeneratorContext&, std::string_view, schema::Node::Reader, bool) { panic("node_word_array_declaration not built yet"); }
Result<FormattedText> word_array_declaration(const GeneratorContext&, std::string_view, capnp::AnyPointer::Reader, bool) { panic("word_array_declaration not built yet"); }
Result<FormattedText> generate_pointer_constant(const GeneratorContext&, std::string_view, schema::Type::Reader, capnp::AnyPointer::Reader) { panic("generate_pointer_constant not built yet"); }

}  // namespace tolvane
