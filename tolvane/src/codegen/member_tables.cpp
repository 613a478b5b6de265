/*
 * Both member-table generators, by discriminant and by name, go straight to panic naming
 * themselves; the node is unread.
 */
#include "codegen/introspection.h"

namespace tolvane {

Result<FormattedText> generate_members_by_discriminant(schema::Node::Reader) { panic("generate_members_by_discriminant not built yet"); }
Result<FormattedText> generate_members_by_name(schema::Node::Reader) { panic("generate_members_by_name not built yet"); }

}  // namespace tolvane
