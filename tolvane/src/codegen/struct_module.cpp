/*
 * Struct nodes yield the result of unimplemented, leaving output and nested untouched.
 */
#include "codegen/node.h"

namespace tolvane {

Result<> generate_struct(const NodeArm&) { return unimplemented("generation of struct nodes"); }

}  // namespace tolvane
