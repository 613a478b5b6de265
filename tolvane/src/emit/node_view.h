// A node as the emitters see it, and the modules nested in it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/formatted_text.h"
#include "model/context.h"

namespace tolvane {

using TextList = std::vector<FormattedText>;

// A node as its arm sees it: its id, the module name its parent gave it, and
// the node itself.
struct NodeView {
    uint64_t id;
    std::string_view name;
    const NodeModel& node;
};

// A module generated inside a node's module besides its nested declarations,
// with the local name the context recorded for it.
struct InnerModule {
    uint64_t id;
    std::string_view name;
};

}  // namespace tolvane
