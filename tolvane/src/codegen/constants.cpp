/*
 * Const nodes yield only an unimplemented result; nothing is generated.
 */
#include "codegen/node.h"

namespace tolvane {

Result<> generate_const(const NodeArm&) { return unimplemented("generation of const nodes"); }

}  // namespace tolvane
