#include "codegen/node.h"

namespace tolvane {

Result<> generate_annotation(const NodeArm&) { return unimplemented("generation of annotation nodes"); }

}  // namespace tolvane
