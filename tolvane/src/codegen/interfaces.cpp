/*
 * Interface nodes yield the result of unimplemented; the arm is never read.
 */
#include "codegen/node.h"

namespace tolvane {

Result<> generate_interface(const NodeArm&) { return unimplemented("generation of interface nodes"); }

}  // namespace tolvane
