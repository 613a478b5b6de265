#include <algorithm>

#include "model/context.h"

#include "request/request_checks.h"

namespace tolvane {

namespace {

using ModulePath = GeneratorContext::ModulePath;

// A path below `root` ("crate" or "::other_crate"), which begins it.
ModulePath root_path(std::string_view root) {
    return ModulePath{std::string(root), 0, root.size()};
}

// `name` joined to the path of the module it is in.
ModulePath below(const ModulePath& scope, std::string_view name) {
    ModulePath path{fill("«scope»::«name»"_t, {{"scope", scope.qualified}, {"name", name}}), 0, scope.root_size};
    path.last_name_at = path.qualified.size() - name.size();
    return path;
}

// The type parameters in scope while a requested file is walked: each as
// Rust spells it, with the node that declares it.
using ParametersInScope = std::unordered_map<std::string_view, uint64_t>;

Result<> populate_below(GeneratorContext& ctx, const ModulePath& path, const NodeModel& node,
                        std::unordered_set<uint64_t>& walked, ParametersInScope* parameters, unsigned depth);

// The schema name of the parameter of `node_id` that Rust spells `spelled`.
std::string parameter_written_as(const GeneratorContext& ctx, uint64_t node_id, std::string_view spelled) {
    for (auto parameter : ctx.node(node_id).getParameters()) {
        auto name = guarded([&]() -> Result<std::string_view> { return read_text(parameter.getName(), TextRole::Name); });
        if (name && type_parameter_name(*name) == spelled) return std::string(*name);
    }
    return std::string(spelled);
}

// Two type parameters in one scope that Rust would spell alike (T beside T,
// or type beside type_): the struct would declare one parameter twice.
// Refused, naming both declarations and parameters.
Error parameter_clash(const GeneratorContext& ctx, uint64_t outer, uint64_t inner, std::string_view spelled) {
    auto display = [&](uint64_t id) {
        auto name = guarded([&]() -> Result<std::string_view> { return read_text(ctx.node(id).getDisplayName(), TextRole::FileName); });
        return quote(name ? *name : std::to_string(id));
    };
    std::vector<std::string> names;
    for (auto parameter : ctx.node(inner).getParameters()) {
        auto name = guarded([&]() -> Result<std::string_view> { return read_text(parameter.getName(), TextRole::Name); });
        if (name && type_parameter_name(*name) == spelled) names.push_back(quote(*name));
    }
    if (outer == inner && names.size() >= 2) {
        return Error::failed(fill("«node» has the generic parameters «first» and «second», which would both be the "
                                  "type parameter «spelled»: rename one of them"_t,
                                  {{"node", display(inner)}, {"first", names[0]}, {"second", names[1]},
                                   {"spelled", spelled}}));
    }
    return Error::failed(fill("«inner» declares the generic parameter «name» inside «outer», which declares «other»: "
                              "both would be the type parameter «spelled»: rename one of them"_t,
                              {{"inner", display(inner)}, {"name", names.empty() ? quote(spelled) : names[0]},
                               {"outer", display(outer)}, {"other", quote(parameter_written_as(ctx, outer, spelled))},
                               {"spelled", spelled}}));
}

// Enters the node and everything below it into the module paths, the node
// itself in module `scope` unless a rust.parentModule annotation moves it
// (below the same root). `walked` holds
// the nodes this walk has reached: a node reached twice (nested under two
// parents, a group type of two group fields, an implicit method struct of two
// methods, a cycle) is an inconsistent request and panics.
// With `parameters` (the walk of a requested file) the type parameters in
// scope are checked to be spelled apart.
Result<> populate_scope_map(GeneratorContext& ctx, const ModulePath& scope, std::string name, NameKind kind,
                            uint64_t node_id, std::unordered_set<uint64_t>& walked, ParametersInScope* parameters,
                            unsigned depth = 0) {
    check_walk_depth(depth, "module paths", node_id);
    auto found = ctx.node_map.find(node_id);
    if (found == ctx.node_map.end()) return {};
    const NodeModel& node = found->second;
    check_first_visit(walked, node_id);
    std::vector<std::string_view> declared;
    if (parameters != nullptr) {
        for (const auto& parameter : node.parameters) {
            if (!parameter) continue;  // fails where it is used
            auto [entry, added] = parameters->emplace(*parameter, node_id);
            if (!added) return std::unexpected(parameter_clash(ctx, entry->second, node_id, *parameter));
            declared.push_back(*parameter);
        }
    }

    std::optional<ModulePath> moved;
    for (auto annotation : node.annotations) {
        if (annotation.getId() == NAME_ANNOTATION_ID) {
            auto value = name_annotation_value(annotation);
            if (!value || value->empty()) {
                std::string why = value ? "rust.name annotation value of a node must not be empty" : value.error().message;
                return fail(fill("«node»: «why»"_t, {{"node", quote(TRY(read_text(node.reader.getDisplayName(), TextRole::FileName)))},
                                                    {"why", why}}));
            }
            name = std::string(*value);
        } else if (annotation.getId() == PARENT_MODULE_ANNOTATION_ID) {
            auto segments = TRY(get_parent_module(annotation));
            moved = root_path(scope.root());
            for (const auto& segment : segments) *moved = below(*moved, segment);
        }
    }

    ModulePath path = below(moved ? *moved : scope, capnp_name_to_rust_name(name, kind));
    auto& entry = ctx.module_paths.insert_or_assign(node_id, std::move(path)).first->second;
    TRY_VOID(populate_below(ctx, entry, node, walked, parameters, depth));
    for (std::string_view parameter : declared) parameters->erase(parameter);
    return {};
}

// The name kind of a nested declaration: an enum keeps its name (its module
// is derived from it where it is written), a constant is upper-cased where
// it is written.
NameKind nested_name_kind(const NodeModel& node) {
    switch (node.which()) {
        case schema::Node::ENUM: return NameKind::Exact;
        case schema::Node::CONST: return NameKind::Constant;
        default: return NameKind::Module;
    }
}

// The module a node in the map is written as, or none: a constant is an item
// of its scope, an enum's private module takes the module form of its name.
std::optional<std::string> written_module(const GeneratorContext& ctx, uint64_t id) {
    auto path = ctx.module_paths.find(id);
    if (path == ctx.module_paths.end()) return std::nullopt;
    switch (ctx.model(id).which()) {
        case schema::Node::CONST: return std::nullopt;
        case schema::Node::ENUM: {
            const std::string& qualified = path->second.qualified;
            return qualified.substr(0, path->second.last_name_at) + enum_module_name(path->second.last_name());
        }
        default: return path->second.qualified;
    }
}

// An annotation whose module would be written like the module of another
// declaration of its scope (annotation persistent beside interface
// Persistent) gets a "_" after its name: persistent_. Declaration names from
// a schema have no "_" (snake case puts one only before a letter, keyword
// escaping one after a keyword), so the name cannot meet another one again.
void separate_annotations(GeneratorContext& ctx, const std::vector<uint64_t>& members) {
    auto is_annotation = [&](uint64_t id) {
        auto node = ctx.node_map.find(id);
        return node != ctx.node_map.end() && node->second.which() == schema::Node::ANNOTATION;
    };
    if (std::none_of(members.begin(), members.end(), is_annotation)) return;
    std::unordered_set<std::string> taken;
    for (uint64_t id : members) {
        if (is_annotation(id)) continue;
        if (auto module = written_module(ctx, id)) taken.insert(std::move(*module));
    }
    for (uint64_t id : members) {
        auto path = ctx.module_paths.find(id);
        if (is_annotation(id) && path != ctx.module_paths.end() && taken.contains(path->second.qualified)) {
            path->second.qualified += '_';
        }
    }
}

// The nested nodes, groups and implicit method structs below `node`.
Result<> populate_below(GeneratorContext& ctx, const ModulePath& path, const NodeModel& node,
                        std::unordered_set<uint64_t>& walked, ParametersInScope* parameters, unsigned depth) {
    std::vector<uint64_t> members;  // everything entered in this scope
    for (const auto& nested : node.nested) {
        auto nested_node = ctx.node_map.find(nested.id);
        if (nested_node == ctx.node_map.end()) continue;
        NameKind nested_kind = nested_name_kind(nested_node->second);
        std::string nested_name(TRY(nested.name));
        TRY_VOID(populate_scope_map(ctx, path, std::move(nested_name), nested_kind, nested.id, walked, parameters,
                                    depth + 1));
        members.push_back(nested.id);
    }

    if (node.which() == schema::Node::STRUCT) {
        for (const auto& field : node.fields) {
            if (field.which() != schema::Field::GROUP) continue;
            std::string field_name(TRY(field.name));
            TRY_VOID(populate_scope_map(ctx, path, std::move(field_name), NameKind::Module, field.group_id(), walked,
                                        parameters, depth + 1));
            members.push_back(field.group_id());
        }
    }
    // The implicit parameter and result structs of methods (scope id 0) are
    // generated inside the interface's module: getFoo gives get_foo_params
    // and get_foo_results.
    if (node.which() == schema::Node::INTERFACE) {
        for (const auto& method : node.methods) {
            std::string_view method_name = TRY(method.name);
            for (auto [id, role] : {std::pair{method.param_struct(), MethodStructRole::Params},
                                    std::pair{method.result_struct(), MethodStructRole::Results}}) {
                auto implicit = ctx.node_map.find(id);
                if (implicit == ctx.node_map.end() || implicit->second.scope_id() != 0) continue;
                TRY_VOID(populate_scope_map(ctx, path, implicit_struct_name(method_name, role), NameKind::Exact, id,
                                            walked, parameters, depth + 1));
                members.push_back(id);
            }
        }
    }
    separate_annotations(ctx, members);
    return {};
}

// Two files of one request whose modules would have one path (a/config.capnp
// and b/config.capnp are both crate::config_capnp) would be one module in
// Rust: the second would not compile, or worse, references from one to the
// other would name its own types. Refused, naming both files.
Result<> check_file_modules(const GeneratorContext& ctx, capnp::List<schema::Node>::Reader nodes) {
    std::unordered_map<std::string_view, uint64_t> files;
    for (auto node : nodes) {
        if (node.which() != schema::Node::FILE) continue;
        auto path = ctx.module_paths.find(node.getId());
        if (path == ctx.module_paths.end()) continue;
        auto [other, added] = files.emplace(path->second.qualified, node.getId());
        if (added) continue;
        std::string_view first = TRY(ctx.model(other->second).display_name);
        std::string_view second = TRY(ctx.model(node.getId()).display_name);
        if (second < first) std::swap(first, second);
        return fail(fill("«first» and «second» would both be the module «module»: place one elsewhere with "
                         "$Rust.parentModule, or, when another crate provides one of them, name that crate with "
                         "--crate-provides"_t,
                         {{"first", quote(first)}, {"second", quote(second)},
                          {"module", path->second.qualified}}));
    }
    return {};
}

}  // namespace

Result<GeneratorContext> GeneratorContext::build(schema::CodeGeneratorRequest::Reader request,
                                                 const std::vector<std::string>& default_parent_module,
                                                 const std::map<uint64_t, std::string>& crates_provide_map,
                                                 std::string runtime_root,
                                                 std::optional<schema::CodeGeneratorRequest::Reader> copies,
                                                 bool doc_comments) {
    ModulePath default_scope = root_path("crate");
    for (const auto& segment : default_parent_module) {
        if (auto fault = module_segment_fault(segment)) {
            return fail("the default parent module has the segment " + quote(segment) + *fault);
        }
        default_scope = below(default_scope, segment);
    }

    GeneratorContext ctx;
    ctx.request = request;
    ctx.runtime_root = std::move(runtime_root);
    if (copies) ctx.nodes_to_copy = copies->getNodes();

    auto nodes = request.getNodes();
    ctx.node_map.reserve(nodes.size());
    for (unsigned i = 0; i < nodes.size(); ++i) {
        auto node = nodes[i];
        NodeModel model = read_node(node);
        model.index = i;
        ctx.node_map.insert_or_assign(node.getId(), std::move(model));
        ctx.node_parents.insert_or_assign(node.getId(), node.getScopeId());
    }
    if (doc_comments) read_doc_comments(request.getSourceInfo(), ctx.node_map);
    // Implicit method parameter and result structs have scope 0; their
    // parent is the interface that declares the method.
    for (auto node : nodes) {
        for (const auto& method : ctx.model(node.getId()).methods) {
            for (uint64_t id : {method.param_struct(), method.result_struct()}) {
                auto entry = ctx.node_parents.find(id);
                if (entry != ctx.node_parents.end() && entry->second == 0) entry->second = node.getId();
            }
        }
    }

    // An imported file's module: under the crate that provides it, else under the default scope.
    auto import_scope = [&](uint64_t file_id) {
        auto provided = crates_provide_map.find(file_id);
        return provided != crates_provide_map.end() ? root_path(fill("::«crate»"_t, {{"crate", provided->second}}))
                                                    : default_scope;
    };
    for (auto file : request.getRequestedFiles()) {
        for (auto import : file.getImports()) {
            std::string root_name = TRY(root_module_name(TRY(read_text(import.getName(), TextRole::FileName))));
            std::unordered_set<uint64_t> walked;
            TRY_VOID(populate_scope_map(ctx, import_scope(import.getId()), std::move(root_name), NameKind::Exact,
                                        import.getId(), walked, nullptr));
        }
        std::string root_name = TRY(root_module_name(TRY(read_text(file.getFilename(), TextRole::FileName))));
        std::unordered_set<uint64_t> walked;
        ParametersInScope parameters;
        TRY_VOID(populate_scope_map(ctx, default_scope, std::move(root_name), NameKind::Exact, file.getId(), walked,
                                    &parameters));
    }
    // Files the request carries but neither names nor imports directly (one
    // reached through an alias in an import) are placed as imports are.
    for (auto node : nodes) {
        if (node.which() != schema::Node::FILE || ctx.module_paths.contains(node.getId())) continue;
        std::string root_name = TRY(root_module_name(TRY(ctx.model(node.getId()).display_name)));
        std::unordered_set<uint64_t> walked;
        TRY_VOID(populate_scope_map(ctx, import_scope(node.getId()), std::move(root_name), NameKind::Exact,
                                    node.getId(), walked, nullptr));
    }
    TRY_VOID(check_file_modules(ctx, nodes));
    return ctx;
}

void check_first_visit(std::unordered_set<uint64_t>& walked, uint64_t node_id) {
    if (!walked.insert(node_id).second) {
        panic("node " + std::to_string(node_id) + " is nested more than once (or in itself)");
    }
}

void check_walk_depth(unsigned depth, std::string_view walk, uint64_t node_id) {
    if (depth > MAX_WALK_DEPTH) {
        panic("request nests too deeply or is cyclic (" + std::string(walk) + ", node " +
              std::to_string(node_id) + ")");
    }
}

Result<std::vector<std::string>> get_parent_module(schema::Annotation::Reader annotation) {
    auto value = annotation.getValue();
    if (value.which() != schema::Value::TEXT) {
        return fail("expected rust.parentModule annotation value to be of type Text");
    }
    std::string_view text = TRY(read_text(value.getText(), TextRole::Text));
    auto segments = module_path_segments(text);
    if (!segments) return fail("rust.parentModule: " + segments.error().message);
    return segments;
}

Result<std::vector<std::string>> module_path_segments(std::string_view path) {
    std::vector<std::string> segments;
    if (path.empty()) return segments;
    for (std::string_view rest = path;;) {
        size_t end = rest.find("::");
        std::string_view segment = rest.substr(0, end);
        if (segment.empty()) return fail("empty segment in module path `" + std::string(path) + "`");
        // Each segment is pasted into every type path of the file: only a
        // module's name may stand there, as rustc reads it.
        if (auto fault = module_segment_fault(segment)) {
            return fail("module path " + quote(path) + " has the segment " + quote(segment) + *fault);
        }
        segments.emplace_back(segment);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 2);
    }
    return segments;
}

const NodeModel& GeneratorContext::model(uint64_t node_id) const {
    auto found = node_map.find(node_id);
    if (found == node_map.end()) panic("node not in the request: " + std::to_string(node_id));
    return found->second;
}

schema::Node::Reader GeneratorContext::node_to_copy(const NodeModel& node) const {
    if (node.index < nodes_to_copy.size()) {
        auto copy = nodes_to_copy[node.index];
        if (copy.getId() == node.id()) return copy;
    }
    return node.reader;
}

const std::string& GeneratorContext::get_qualified_module(uint64_t node_id) const {
    auto found = module_paths.find(node_id);
    if (found == module_paths.end()) panic("node has no module path: " + std::to_string(node_id));
    return found->second.qualified;
}

Result<std::string_view> GeneratorContext::get_last_name(uint64_t node_id) const {
    auto found = module_paths.find(node_id);
    if (found == module_paths.end()) return fail("node not found: " + std::to_string(node_id));
    return found->second.last_name();
}

}  // namespace tolvane
