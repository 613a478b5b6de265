/*
 * Enum nodes yield only an unimplemented result; nothing is generated.
 */
#include "codegen/node.h"

namespace tolvane {

Result<> generate_enum(const NodeArm&) { return unimplemented("generation of enum nodes"); }

}  // namespace tolvane
