// Generic scopes: the chain of scopes enclosing a node and the names of the
// type parameters in scope there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/context.h"

namespace tolvane {

// How a scope chain climbs from a node to its enclosing scope: by the parent
// map of the context (implicit method structs then reach their interface), or
// by the scope ids of the nodes themselves.
enum class ScopeLink { ParentMap, ScopeIds };
// The node and the nodes enclosing it, innermost first. `walk` names the walk
// in the panic of a cyclic request.
std::vector<uint64_t> scope_chain(const GeneratorContext& ctx, uint64_t node_id, ScopeLink link,
                                  std::string_view walk);

// The name of parameter `index` of the generic scope `scope_id`; an index
// beyond the scope's parameters panics.
Result<std::string_view> parameter_name(const GeneratorContext& ctx, uint64_t scope_id, uint16_t index);

// The parameter names in scope at a node, outermost scope first (follows the
// parent map, so implicit method structs see their interface's parameters).
std::vector<std::string> get_type_parameters(const GeneratorContext& ctx, uint64_t node_id);
// The parameter names in scope at a node, following scope ids (not the parent map).
Result<std::vector<std::string>> get_params(const GeneratorContext& ctx, uint64_t node_id);

}  // namespace tolvane
