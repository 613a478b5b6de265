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

// What the parameters-in-scope walk does with a parameter name it cannot
// read: panic (for a caller with no error to give), or return the error.
enum class Unreadable { Panics, Fails };
// The parameter names in scope at a node, outermost scope first, climbing as
// `link` says (by the parent map, implicit method structs see their
// interface's parameters; by scope ids, they see none).
Result<std::vector<std::string>> parameters_in_scope(const GeneratorContext& ctx, uint64_t node_id, ScopeLink link,
                                                     Unreadable unreadable);

}  // namespace tolvane
