// What every emitter reads about the request: the nodes by id (each read once
// into its model, see model.h), the module path of every generated item (nested declarations, groups and the implicit
// parameter and result structs of methods included), each node's enclosing
// node and the runtime root. Built once per run by build(); read-only
// afterwards: nothing adds to it while modules are generated.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/formatted_text.h"
#include "model/model.h"
#include "model/naming.h"
#include "request/request.h"

namespace tolvane {

class CodeGenerationCommand;

// How deep any walk over the request may go (nesting, scope chains,
// superclasses). The schema compiler never comes near it; a request that does
// is cyclic or hostile, and the walk panics instead of running out of stack.
inline constexpr unsigned MAX_WALK_DEPTH = 1000;
// Panics when `depth` passes MAX_WALK_DEPTH.
void check_walk_depth(unsigned depth, std::string_view walk, uint64_t node_id);
// Records that a walk reached the node; panics when it had already.
void check_first_visit(std::unordered_set<uint64_t>& walked, uint64_t node_id);

struct GeneratorContext {
    schema::CodeGeneratorRequest::Reader request;
    std::unordered_map<uint64_t, NodeModel> node_map;
    // Where a generated item lives: its module path joined
    // ("crate::foo_capnp::bar") and where the last name in it starts.
    struct ModulePath {
        std::string qualified;
        size_t last_name_at = 0;
        // The path's first segment ("crate", or "::other_crate") ends here.
        size_t root_size = 0;
        std::string_view last_name() const { return std::string_view(qualified).substr(last_name_at); }
        std::string_view root() const { return std::string_view(qualified).substr(0, root_size); }
    };
    std::unordered_map<uint64_t, ModulePath> module_paths;
    std::unordered_map<uint64_t, uint64_t> node_parents;
    std::string runtime_root;
    // The request's nodes as a reader of their own sees them, for the word
    // arrays that hold a whole node (ENCODED_NODE): such a copy reads every
    // word of the node, which through `request` would cost generation as
    // much budget again as everything else it reads. Empty when the context
    // was built without one; the nodes are then copied from `request`.
    capnp::List<schema::Node>::Reader nodes_to_copy;

    // The context of a request, under the options of a generation command.
    // `copies` is the same request read by a second reader (nodes_to_copy).
    // With `doc_comments` the models hold the request's doc comments.
    static Result<GeneratorContext> build(
        schema::CodeGeneratorRequest::Reader request, const std::vector<std::string>& default_parent_module,
        const std::map<uint64_t, std::string>& crates_provide_map, std::string runtime_root = "::capnp",
        std::optional<schema::CodeGeneratorRequest::Reader> copies = std::nullopt, bool doc_comments = false);

    // crate::foo_capnp::bar. The id must have an entry (a missing one panics).
    const std::string& get_qualified_module(uint64_t node_id) const;
    Result<std::string_view> get_last_name(uint64_t node_id) const;

    // The node with this id; a missing id is an inconsistent request and panics.
    schema::Node::Reader node(uint64_t node_id) const { return model(node_id).reader; }
    const NodeModel& model(uint64_t node_id) const;
    // The node as the word arrays copy it: from nodes_to_copy when it has it.
    schema::Node::Reader node_to_copy(const NodeModel& node) const;

    // A struct whose accessors would take more text than this many bytes
    // holds them as produced blocks, made field by field as its module is
    // written, so that a run holds one field's accessors, not the struct's.
    size_t held_limit = 16 << 20;

    // «capnp» in templates.
    const std::string& capnp() const { return runtime_root; }
};

// The module path of a rust.parentModule annotation: "a::b" -> [a, b].
Result<std::vector<std::string>> get_parent_module(schema::Annotation::Reader annotation);
// "a::b" -> [a, b]; "" -> []. Every segment must name a module as rustc
// reads it (module_segment_fault): an identifier of any script or a raw one
// (r#type), not a keyword, `_`, self, super, crate or Self. The error names
// the path, the segment and why.
Result<std::vector<std::string>> module_path_segments(std::string_view path);

}  // namespace tolvane
