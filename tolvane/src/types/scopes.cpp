/*
 * Builds the chain of nodes enclosing a node and, from it, the names of the type parameters in
 * scope there. scope_chain climbs either by each node's own scope id until an id of zero, or
 * through the context's parent map until a node has no entry or a zero parent. Each step calls
 * check_walk_depth before pushing, so a cyclic request ends in a panic naming the walk instead of
 * looping. parameters_in_scope reads that chain from its outer end.
 */
#include "types/scopes.h"

namespace tolvane {

std::vector<uint64_t> scope_chain(const GeneratorContext& ctx, uint64_t node_id, ScopeLink link,
                                  std::string_view walk) {
    std::vector<uint64_t> chain;
    if (link == ScopeLink::ScopeIds) {
        unsigned depth = 0;
        // A scope id of zero ends the walk; depth counts the steps taken so far, for the cycle
        // check.
        for (uint64_t id = node_id; id != 0; ++depth) {
            check_walk_depth(depth, walk, id);
            chain.push_back(id);
            id = ctx.node(id).getScopeId();
        }
        return chain;
    }
    uint64_t current = node_id;
    for (unsigned depth = 0;; ++depth) {
        check_walk_depth(depth, walk, current);
        chain.push_back(current);
        // A node with no entry in the parent map, or with parent zero, is the outermost of the
        // chain; it has already been pushed when the loop breaks.
        auto parent = ctx.node_parents.find(current);
        if (parent == ctx.node_parents.end() || parent->second == 0) break;
        current = parent->second;
    }
    return chain;
}

Result<std::string_view> parameter_name(const GeneratorContext& ctx, uint64_t scope_id, uint16_t index) {
    const auto& parameters = ctx.model(scope_id).parameters;
    // An index past the list panics. A name within range is returned as stored, so it may still
    // carry the error of an unreadable name.
    if (index >= parameters.size()) {
        panic("parameter index " + std::to_string(index) + " beyond the " + std::to_string(parameters.size()) +
              " parameters of node " + std::to_string(scope_id));
    }
    return parameters[index];
}

Result<std::vector<std::string>> parameters_in_scope(const GeneratorContext& ctx, uint64_t node_id, ScopeLink link,
                                                     Unreadable unreadable) {
    auto chain = scope_chain(ctx, node_id, link,
                             link == ScopeLink::ParentMap ? "type parameters" : "type parameters in scope");
    std::vector<std::string> names;
    // Reverse order: for a chain [inner, outer] the outer scope's names come first, so a node
    // inside Pair(T, U) sees T, U before any names of its own.
    for (auto scope = chain.rbegin(); scope != chain.rend(); ++scope) {
        for (const auto& name : ctx.model(*scope).parameters) {
            if (!name) {
                // With Fails the first unreadable name's error goes back to the caller; with
                // Panics the run ends, naming the node.
                if (unreadable == Unreadable::Fails) return std::unexpected(name.error());
                panic("unreadable type parameter name of node " + std::to_string(*scope) + ": " + name.error().display());
            }
            names.emplace_back(*name);
        }
    }
    return names;
}

}  // namespace tolvane
