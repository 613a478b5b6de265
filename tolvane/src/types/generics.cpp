/*
 * Finds which generic parameters a schema type or brand mentions, rewrites brands in message
 * copies it owns, and tells whether instantiating a field's type can keep growing. The type walks
 * share one case analysis, walk_type. One family collects parameter names into a UsedParams,
 * another collects (scope id, index) pairs into a BrandParams, and either can skip enums, whose
 * Rust types take no arguments. Depth rises at each nested list, brand or scope step and goes to
 * check_walk_depth. SubstitutedBrands keeps each copy it makes, so the Readers it returns last as
 * long as it does.
 */
#include "types/generics.h"

#include "types/codegen_types.h"

#include <capnp/message.h>

#include <algorithm>
#include <map>
#include <unordered_map>

#include "types/scopes.h"

namespace tolvane {

// Keeps first-seen order in pairs_ and ignores a repeat of the same scope id and index, so a
// parameter reached twice is listed once.
void BrandParams::add(uint64_t scope_id, uint16_t index) {
    if (seen_.insert(key(scope_id, index)).second) pairs_.emplace_back(scope_id, index);
}

namespace {

// The positions in `scopes` of the last entry for each scope id, in the
// order the ids first appear: a scope the brand names twice counts once,
// with its last entry, so that a brand of thousands of copies of one scope
// costs what one does.
template <class Scopes>
std::vector<unsigned> distinct_scopes(Scopes scopes) {
    std::unordered_map<uint64_t, size_t> slot_of;
    std::vector<unsigned> positions;
    // Scope ids [A, B, A] give slot 0 to A and slot 1 to B; the second A then overwrites slot 0,
    // so the result is positions [2, 1].
    for (unsigned i = 0; i < scopes.size(); ++i) {
        auto [slot, added] = slot_of.try_emplace(scopes[i].getScopeId(), positions.size());
        if (added) {
            positions.push_back(i);
        } else {
            positions[slot->second] = i;
        }
    }
    return positions;
}

// The name of parameter `index` of the generic node `scope_id`. The node must
// be in the request and have that many parameters.
// The bindings of a bind scope, checked against the parameter count of its node.
capnp::List<schema::Brand::Binding>::Reader checked_bindings(schema::Brand::Scope::Reader scope,
                                                            unsigned parameter_count) {
    // This panics rather than returning an error, since the bindings could not be matched to
    // parameters by index.
    auto bindings = scope.getBind();
    if (bindings.size() != parameter_count) {
        panic("brand binds " + std::to_string(bindings.size()) + " types for the " +
              std::to_string(parameter_count) + " parameters of node " + std::to_string(scope.getScopeId()));
    }
    return bindings;
}

// The case analysis both parameter walks share: list types recurse into their
// element type, enum, struct and interface types go to `on_brand(type_id,
// brand)`, a type parameter goes to `on_parameter(parameter)`. Everything else
// uses no parameter.
template <class OnBrand, class OnParameter>
Result<> walk_type(schema::Type::Reader type, unsigned depth, OnBrand&& on_brand, OnParameter&& on_parameter) {
    // Depth grows by one per nested list and per brand the callbacks enter, and check_walk_depth
    // sees it at every level.
    check_walk_depth(depth, "type parameters of a type", 0);
    switch (type.which()) {
        case schema::Type::VOID:
        case schema::Type::BOOL:
        case schema::Type::INT8:
        case schema::Type::INT16:
        case schema::Type::INT32:
        case schema::Type::INT64:
        case schema::Type::UINT8:
        case schema::Type::UINT16:
        case schema::Type::UINT32:
        case schema::Type::UINT64:
        case schema::Type::FLOAT32:
        case schema::Type::FLOAT64:
        case schema::Type::TEXT:
        // Fixed-size, text and data types hold no parameter.
        case schema::Type::DATA: return {};
        case schema::Type::LIST:
            return walk_type(type.getList().getElementType(), depth + 1, on_brand, on_parameter);
        // Enums go to on_brand as well, since they carry a brand. The caller's EnumBrands choice
        // decides whether that brand counts.
        case schema::Type::ENUM: return on_brand(type.getEnum().getTypeId(), type.getEnum().getBrand());
        case schema::Type::STRUCT: return on_brand(type.getStruct().getTypeId(), type.getStruct().getBrand());
        case schema::Type::INTERFACE:
            return on_brand(type.getInterface().getTypeId(), type.getInterface().getBrand());
        case schema::Type::ANY_POINTER: {
            auto pointer = type.getAnyPointer();
            switch (pointer.which()) {
                case schema::Type::AnyPointer::PARAMETER: return on_parameter(pointer.getParameter());
                case schema::Type::AnyPointer::UNCONSTRAINED:
                case schema::Type::AnyPointer::IMPLICIT_METHOD_PARAMETER: return {};
                default: return std::unexpected(not_in_schema("any pointer kind", pointer.which()));
            }
        }
        default: return std::unexpected(not_in_schema("type kind", type.which()));
    }
}

// Whether an enum's brand counts. An enum carries the brand of its scope, but
// its Rust type is written without generic arguments, so the parameters that
// a type's text names leave enums out.
enum class EnumBrands { Counted, Skipped };

// Only an id that node_map holds as an enum is skipped; an unknown id is walked like any other
// brand.
bool skipped(const GeneratorContext& ctx, uint64_t type_id, EnumBrands enums) {
    if (enums == EnumBrands::Counted) return false;
    auto found = ctx.node_map.find(type_id);
    return found != ctx.node_map.end() && found->second.which() == schema::Node::ENUM;
}

Result<> used_params_of_type_at(const GeneratorContext& ctx, schema::Type::Reader type, UsedParams& used,
                                unsigned depth, EnumBrands enums);

Result<> used_params_of_brand_at(const GeneratorContext& ctx, uint64_t node_id, schema::Brand::Reader brand,
                                 UsedParams& used, unsigned depth, EnumBrands enums) {
    // Scopes are keyed by id with the last entry winning, so each node on the chain looks up its
    // scope once.
    std::unordered_map<uint64_t, schema::Brand::Scope::Reader> scopes;
    for (auto scope : brand.getScopes()) scopes.insert_or_assign(scope.getScopeId(), scope);

    // Up the scope ids until one names no node (a file's scope id is 0).
    for (uint64_t id = node_id;; ++depth) {
        // Each step out to an enclosing node also raises depth, so a long or looping chain of
        // scope ids still passes through check_walk_depth.
        check_walk_depth(depth, "type parameters of a brand", id);
        auto found = ctx.node_map.find(id);
        if (found == ctx.node_map.end()) return {};
        const auto& parameters = found->second.parameters;
        auto scope = scopes.find(id);
        // A node on the chain that the brand does not name adds nothing here, whereas
        // brand_arguments spells its parameters as any_pointer.
        if (scope != scopes.end()) {
            switch (scope->second.which()) {
                case schema::Brand::Scope::INHERIT:
                    // Inherit passes the node's own parameters through, so all their names are
                    // used; TRY stops at the first unreadable name.
                    for (const auto& parameter : parameters) used.emplace(TRY(parameter));
                    break;
                case schema::Brand::Scope::BIND:
                    for (auto binding : checked_bindings(scope->second, parameters.size())) {
                        switch (binding.which()) {
                            // An unbound parameter adds no name, while a bound type adds every
                            // name it mentions.
                            case schema::Brand::Binding::UNBOUND: break;
                            case schema::Brand::Binding::TYPE:
                                TRY_VOID(used_params_of_type_at(ctx, binding.getType(), used, depth + 1, enums));
                                break;
                            default: return std::unexpected(not_in_schema("brand binding kind", binding.which()));
                        }
                    }
                    break;
                default: return std::unexpected(not_in_schema("brand scope kind", scope->second.which()));
            }
        }
        // Moves out one scope; the loop ends when the next id is not in node_map.
        id = found->second.scope_id();
    }
}

Result<> used_params_of_type_at(const GeneratorContext& ctx, schema::Type::Reader type, UsedParams& used,
                                unsigned depth, EnumBrands enums) {
    return walk_type(
        type, depth,
        [&](uint64_t type_id, schema::Brand::Reader brand) -> Result<> {
            // With EnumBrands::Skipped an enum's brand adds nothing, so named_params_of_type
            // leaves out parameters that only enums carry.
            if (skipped(ctx, type_id, enums)) return {};
            return used_params_of_brand_at(ctx, type_id, brand, used, depth + 1, enums);
        },
        [&](schema::Type::AnyPointer::Parameter::Reader parameter) -> Result<> {
            used.emplace(TRY(parameter_name(ctx, parameter.getScopeId(), parameter.getParameterIndex())));
            return {};
        });
}

Result<> used_params_of_group_at(const GeneratorContext& ctx, uint64_t group_id, UsedParams& used,
                                 unsigned depth) {
    check_walk_depth(depth, "type parameters of a group", group_id);
    // Only struct nodes have fields to walk; every other node kind is refused as not a group.
    const NodeModel& node = ctx.model(group_id);
    switch (node.which()) {
        case schema::Node::STRUCT: break;
        case schema::Node::FILE:
        case schema::Node::ENUM:
        case schema::Node::INTERFACE:
        case schema::Node::CONST:
        case schema::Node::ANNOTATION: return fail("not a group");
        default: return std::unexpected(not_in_schema("node kind", node.which()));
    }
    for (const auto& field : node.fields) {
        switch (field.which()) {
            case schema::Field::SLOT:
                // Slots always count enums here, whatever the group walk's caller might want.
                TRY_VOID(used_params_of_type_at(ctx, field.type, used, depth + 1, EnumBrands::Counted));
                break;
            // A nested group's fields are walked into the same set, one level deeper.
            case schema::Field::GROUP: TRY_VOID(used_params_of_group_at(ctx, field.group_id(), used, depth + 1)); break;
            default: return std::unexpected(not_in_schema("field kind", field.which()));
        }
    }
    return {};
}

// Where the text of a type stands: where it must be `Owned` (an element of a
// list of structs or of lists), so that every parameter it names must be too,
// or where any type goes.
enum class Stands { WhereOwned, Anywhere };

Result<> params_owned_by_brand_at(const GeneratorContext& ctx, schema::Brand::Reader brand, Stands stands,
                                  UsedParams& owned, unsigned depth);

Result<> params_owned_at(const GeneratorContext& ctx, schema::Type::Reader type, Stands stands, UsedParams& owned,
                         unsigned depth) {
    // Collects into owned the parameters that must implement Owned because their text lands where
    // the runtime requires an Owned type.
    check_walk_depth(depth, "owned type parameters of a type", 0);
    switch (type.which()) {
        case schema::Type::LIST: {
            auto element = type.getList().getElementType();
            // Struct and list elements force Owned on everything below them, and an interface
            // element resets to Anywhere. Other elements add nothing. So List(S(T)) adds T, while
            // S(T) or List(T) alone adds nothing.
            switch (element.which()) {
                case schema::Type::STRUCT:
                case schema::Type::LIST: return params_owned_at(ctx, element, Stands::WhereOwned, owned, depth + 1);
                case schema::Type::INTERFACE: return params_owned_at(ctx, element, Stands::Anywhere, owned, depth + 1);
                default: return {};
            }
        }
        case schema::Type::STRUCT:
        case schema::Type::INTERFACE: break;
        case schema::Type::ANY_POINTER: {
            auto pointer = type.getAnyPointer();
            // A parameter is recorded only where Owned is required; an unconstrained pointer is
            // never recorded.
            if (stands == Stands::Anywhere || pointer.which() != schema::Type::AnyPointer::PARAMETER) return {};
            auto parameter = pointer.getParameter();
            owned.emplace(TRY(parameter_name(ctx, parameter.getScopeId(), parameter.getParameterIndex())));
            return {};
        }
        default: return {};
    }
    auto brand = type.which() == schema::Type::STRUCT ? type.getStruct().getBrand() : type.getInterface().getBrand();
    // A struct or interface passes the position it stands in on to its own bindings.
    return params_owned_by_brand_at(ctx, brand, stands, owned, depth + 1);
}

Result<> params_owned_by_brand_at(const GeneratorContext& ctx, schema::Brand::Reader brand, Stands stands,
                                  UsedParams& owned, unsigned depth) {
    check_walk_depth(depth, "owned type parameters of a brand", 0);
    auto scopes = brand.getScopes();
    // Each scope id once, with its last entry, as distinct_scopes gives.
    for (unsigned position : distinct_scopes(scopes)) {
        auto scope = scopes[position];
        switch (scope.which()) {
            case schema::Brand::Scope::INHERIT:
                // Inherit in an Owned position requires every parameter of that scope's node to be
                // Owned; anywhere else it requires nothing.
                if (stands == Stands::Anywhere) break;
                for (const auto& parameter : ctx.model(scope.getScopeId()).parameters) owned.emplace(TRY(parameter));
                break;
            case schema::Brand::Scope::BIND:
                for (auto binding : scope.getBind()) {
                    // Unbound bindings have no type to require anything of.
                    if (binding.which() != schema::Brand::Binding::TYPE) continue;
                    TRY_VOID(params_owned_at(ctx, binding.getType(), stands, owned, depth + 1));
                }
                break;
            default: return std::unexpected(not_in_schema("brand scope kind", scope.which()));
        }
    }
    return {};
}

Result<> brand_params_of_type_at(const GeneratorContext& ctx, BrandParams& params, schema::Type::Reader type,
                                 unsigned depth, EnumBrands enums);

Result<> brand_params_of_brand_at(const GeneratorContext& ctx, BrandParams& params, schema::Brand::Reader brand,
                                  unsigned depth, EnumBrands enums) {
    // The pair-keyed twin of used_params_of_brand_at, but over the brand's own scopes only: it
    // does not climb the node's enclosing scopes.
    check_walk_depth(depth, "type parameters a brand binds", 0);
    auto scopes = brand.getScopes();
    for (unsigned position : distinct_scopes(scopes)) {
        auto scope = scopes[position];
        switch (scope.which()) {
            case schema::Brand::Scope::BIND:
                for (auto binding : scope.getBind()) {
                    switch (binding.which()) {
                        case schema::Brand::Binding::UNBOUND: break;
                        case schema::Brand::Binding::TYPE:
                            TRY_VOID(brand_params_of_type_at(ctx, params, binding.getType(), depth + 1, enums));
                            break;
                        default: return std::unexpected(not_in_schema("brand binding kind", binding.which()));
                    }
                }
                break;
            case schema::Brand::Scope::INHERIT: {
                // Inherit adds each (scope id, index) of that node's parameters, in index order.
                size_t count = ctx.model(scope.getScopeId()).parameters.size();
                for (size_t i = 0; i < count; ++i) params.add(scope.getScopeId(), static_cast<uint16_t>(i));
                break;
            }
            default: return std::unexpected(not_in_schema("brand scope kind", scope.which()));
        }
    }
    return {};
}

Result<> brand_params_of_type_at(const GeneratorContext& ctx, BrandParams& params, schema::Type::Reader type,
                                 unsigned depth, EnumBrands enums) {
    return walk_type(
        type, depth,
        [&](uint64_t type_id, schema::Brand::Reader brand) -> Result<> {
            // Skipping holds at every depth, so an enum found inside a binding is skipped too.
            if (skipped(ctx, type_id, enums)) return {};
            return brand_params_of_brand_at(ctx, params, brand, depth + 1, enums);
        },
        [&](schema::Type::AnyPointer::Parameter::Reader parameter) -> Result<> {
            // Records the parameter by scope id and index without reading its name, so no name
            // lookup can fail here.
            params.add(parameter.getScopeId(), parameter.getParameterIndex());
            return {};
        });
}

}  // namespace

// Enums counted: every parameter the type mentions, including those only an enum's brand carries.
Result<> used_params_of_type(const GeneratorContext& ctx, schema::Type::Reader type, UsedParams& used) {
    return used_params_of_type_at(ctx, type, used, 0, EnumBrands::Counted);
}

// Enums skipped: only the parameters that appear in the type's Rust text.
Result<> named_params_of_type(const GeneratorContext& ctx, schema::Type::Reader type, UsedParams& named) {
    return used_params_of_type_at(ctx, type, named, 0, EnumBrands::Skipped);
}

Result<> used_params_of_brand(const GeneratorContext& ctx, uint64_t node_id, schema::Brand::Reader brand,
                              UsedParams& used) {
    return used_params_of_brand_at(ctx, node_id, brand, used, 0, EnumBrands::Counted);
}

Result<> used_params_of_group(const GeneratorContext& ctx, uint64_t group_id, UsedParams& used) {
    return used_params_of_group_at(ctx, group_id, used, 0);
}

// Starts at Anywhere: a top-level type requires nothing, and only struct or list elements inside
// lists do.
Result<> params_owned_by_type(const GeneratorContext& ctx, schema::Type::Reader type, UsedParams& owned) {
    return params_owned_at(ctx, type, Stands::Anywhere, owned, 0);
}

Result<> params_owned_by_brand(const GeneratorContext& ctx, schema::Brand::Reader brand, UsedParams& owned) {
    return params_owned_by_brand_at(ctx, brand, Stands::Anywhere, owned, 0);
}

Result<> get_ty_params_of_type_helper(const GeneratorContext& ctx, BrandParams& params, schema::Type::Reader type) {
    return brand_params_of_type_at(ctx, params, type, 0, EnumBrands::Counted);
}

Result<> get_ty_params_of_brand_helper(const GeneratorContext& ctx, BrandParams& params, schema::Brand::Reader brand) {
    return brand_params_of_brand_at(ctx, params, brand, 0, EnumBrands::Counted);
}

Result<std::string> get_ty_params_of_brand(const GeneratorContext& ctx, schema::Brand::Reader brand) {
    // In the order the brand first reaches them, enums counted, so that an
    // output whose parameters all appear outside enums keeps its order.
    BrandParams params, named;
    TRY_VOID(get_ty_params_of_brand_helper(ctx, params, brand));
    TRY_VOID(brand_params_of_brand_at(ctx, named, brand, 0, EnumBrands::Skipped));
    std::vector<std::string> names;
    // Order comes from the counted walk and membership from the skipped one. If counted pairs give
    // T, U, V where V appears only inside an enum's brand, the skipped walk holds T and U, so the
    // result is "T,U,".
    for (auto pair : params.pairs()) {
        if (!named.contains(pair.first, pair.second)) continue;
        names.emplace_back(TRY(parameter_name(ctx, pair.first, pair.second)));
    }
    // Each name is followed by a comma, and no names give an empty string.
    return GenericArgs(std::move(names)).each_with_comma();
}

namespace {

using OuterScopes = std::unordered_map<uint64_t, schema::Brand::Scope::Reader>;

Result<> substitute_in_type(const GeneratorContext& ctx, schema::Type::Builder type, const OuterScopes& outer,
                            unsigned depth);

// Puts `outer`'s scope for `scope_id` into a scope of the copy.
void take_outer_scope(const GeneratorContext& ctx, schema::Brand::Scope::Builder scope, const OuterScopes& outer) {
    // Called for an inheriting scope of the copy, which then takes the outer brand's view of that
    // scope.
    auto found = outer.find(scope.getScopeId());
    // The outer brand inherits too, so the scope keeps inheriting.
    if (found != outer.end() && found->second.which() == schema::Brand::Scope::INHERIT) return;
    // The outer brand does not name the scope, so initBind switches it to bind with one unbound
    // binding per parameter of its node.
    if (found == outer.end()) {
        auto bindings = scope.initBind(ctx.model(scope.getScopeId()).parameters.size());
        for (auto binding : bindings) binding.setUnbound();
        return;
    }
    auto from = found->second.getBind();
    auto bindings = scope.initBind(from.size());
    for (unsigned i = 0; i < from.size(); ++i) {
        if (from[i].which() == schema::Brand::Binding::TYPE) {
            // setWithCaveats copies the outer binding, bound type included, into the copy's list.
            bindings.setWithCaveats(i, from[i]);
        } else {
            // Unbound outer bindings stay unbound.
            bindings[i].setUnbound();
        }
    }
}

Result<> substitute_in_brand(const GeneratorContext& ctx, schema::Brand::Builder brand, const OuterScopes& outer,
                             unsigned depth) {
    check_walk_depth(depth, "substituted brand", 0);
    auto scopes = brand.getScopes();
    // Only the last entry of each scope id is rewritten and earlier duplicates stay as copied.
    // Readers here that keep the last entry per id see the rewritten one.
    for (unsigned position : distinct_scopes(scopes)) {
        auto scope = scopes[position];
        switch (scope.which()) {
            case schema::Brand::Scope::INHERIT: take_outer_scope(ctx, scope, outer); break;
            case schema::Brand::Scope::BIND:
                for (auto binding : scope.getBind()) {
                    if (binding.which() != schema::Brand::Binding::TYPE) continue;
                    auto type = binding.getType();
                    // A bound type that is not a bare parameter is rewritten inside. A bare
                    // parameter is replaced below by what the outer brand binds it to.
                    if (type.which() != schema::Type::ANY_POINTER ||
                        type.getAnyPointer().which() != schema::Type::AnyPointer::PARAMETER) {
                        TRY_VOID(substitute_in_type(ctx, type, outer, depth + 1));
                        continue;
                    }
                    auto parameter = type.getAnyPointer().getParameter();
                    auto found = outer.find(parameter.getScopeId());
                    // A parameter whose scope the outer brand does not name becomes unbound. If
                    // the outer scope inherits, no branch matches and the parameter stays.
                    if (found == outer.end()) {
                        binding.setUnbound();
                    } else if (found->second.which() == schema::Brand::Scope::BIND) {
                        auto from = found->second.getBind();
                        uint16_t index = parameter.getParameterIndex();
                        // An index past the outer bindings ends in a panic before from[index] is
                        // read.
                        if (index >= from.size()) {
                            panic("parameter index " + std::to_string(index) + " beyond the " +
                                  std::to_string(from.size()) + " bindings of scope " +
                                  std::to_string(parameter.getScopeId()));
                        }
                        if (from[index].which() == schema::Brand::Binding::TYPE) {
                            // Suppose the copy binds S's parameter to Outer's parameter 0 and the
                            // outer brand binds Outer to [Text]; the binding becomes Text.
                            binding.setType(from[index].getType());
                        } else {
                            binding.setUnbound();
                        }
                    }
                }
                break;
            default: return std::unexpected(not_in_schema("brand scope kind", scope.which()));
        }
    }
    return {};
}

Result<> substitute_in_type(const GeneratorContext& ctx, schema::Type::Builder type, const OuterScopes& outer,
                            unsigned depth) {
    check_walk_depth(depth, "substituted brand", 0);
    switch (type.which()) {
        // Lists are rewritten through their element, and enum, struct and interface types through
        // their brand.
        case schema::Type::LIST: return substitute_in_type(ctx, type.getList().getElementType(), outer, depth + 1);
        case schema::Type::ENUM: return substitute_in_brand(ctx, type.getEnum().getBrand(), outer, depth + 1);
        case schema::Type::STRUCT: return substitute_in_brand(ctx, type.getStruct().getBrand(), outer, depth + 1);
        case schema::Type::INTERFACE:
            return substitute_in_brand(ctx, type.getInterface().getBrand(), outer, depth + 1);
        default: return {};  // a parameter is replaced where it is bound; a list of one is refused elsewhere
    }
}

}  // namespace

SubstitutedBrands::SubstitutedBrands() = default;
SubstitutedBrands::~SubstitutedBrands() = default;

// Returns a copy of brand with its inheriting scopes and parameter bindings resolved against
// outer; brand itself is not changed.
Result<schema::Brand::Reader> SubstitutedBrands::substitute(const GeneratorContext& ctx, schema::Brand::Reader brand,
                                                            schema::Brand::Reader outer) {
    OuterScopes scopes;
    // Outer scopes keyed by id, with the last entry winning.
    for (auto scope : outer.getScopes()) scopes.insert_or_assign(scope.getScopeId(), scope);
    // Each copy gets its own message with a 64-word first segment. messages_ holds it by
    // unique_ptr, so growing the vector does not move the message, and the returned Reader stays
    // valid while this object lives.
    auto& message = messages_.emplace_back(std::make_unique<capnp::MallocMessageBuilder>(64));
    // setRoot copies brand into the new message, and getRoot then gives the builder that is
    // rewritten in place.
    message->setRoot(brand);
    auto copy = message->getRoot<schema::Brand>();
    TRY_VOID(substitute_in_brand(ctx, copy, scopes, 0));
    return copy.asReader();
}

}  // namespace tolvane

namespace tolvane {

namespace {

void unbind_brand(const GeneratorContext& ctx, schema::Brand::Builder brand);

// Makes every brand in the type bind all its parameters as unbound, recursing through list
// elements.
void unbind_type(const GeneratorContext& ctx, schema::Type::Builder type, unsigned depth) {
    check_walk_depth(depth, "unbound type", 0);
    switch (type.which()) {
        case schema::Type::LIST: return unbind_type(ctx, type.getList().getElementType(), depth + 1);
        case schema::Type::ENUM: return unbind_brand(ctx, type.getEnum().getBrand());
        case schema::Type::STRUCT: return unbind_brand(ctx, type.getStruct().getBrand());
        case schema::Type::INTERFACE: return unbind_brand(ctx, type.getInterface().getBrand());
        default: return;
    }
}

void unbind_brand(const GeneratorContext& ctx, schema::Brand::Builder brand) {
    // Every scope, duplicates and inheriting scopes included, is replaced by a bind sized to the
    // node's parameter count. The old bindings are not walked, so no depth is tracked here.
    for (auto scope : brand.getScopes()) {
        auto bindings = scope.initBind(ctx.model(scope.getScopeId()).parameters.size());
        for (auto binding : bindings) binding.setUnbound();
    }
}

// A generic parameter: its scope's node id and its index.
using Parameter = std::pair<uint64_t, uint16_t>;

// The flow of arguments between generic parameters: an edge from a parameter
// to each parameter bound to a type that holds it. An edge is expansive when
// the bound type is more than the parameter itself (`List(T)`, `R(T)`).
// Instantiating field-type functions ends unless a cycle of this graph holds
// an expansive edge.
struct ParameterFlow {
    // Sorted map keyed by (scope id, index); each target carries whether its edge is expansive.
    std::map<Parameter, std::vector<std::pair<Parameter, bool>>> edges;  // to, expansive
};

// Adds the edges of the bindings in `type` and in the types they bind, and
// the struct types it names to `structs`.
Result<> add_flow(const GeneratorContext& ctx, schema::Type::Reader type, ParameterFlow& flow,
                  std::vector<uint64_t>& structs, unsigned depth);

Result<> add_brand_flow(const GeneratorContext& ctx, schema::Brand::Reader brand, ParameterFlow& flow,
                        std::vector<uint64_t>& structs, unsigned depth) {
    // Every bind scope entry adds edges, duplicates included; inheriting scopes bind nothing.
    for (auto scope : brand.getScopes()) {
        if (scope.which() != schema::Brand::Scope::BIND) continue;
        auto bindings = scope.getBind();
        for (unsigned j = 0; j < bindings.size(); ++j) {
            if (bindings[j].which() != schema::Brand::Binding::TYPE) continue;
            auto bound = bindings[j].getType();
            // A binding that is exactly a parameter passes it on unchanged, so its edge is not
            // expansive.
            bool exact = TRY(is_parameter(bound));
            // An enum's type holds no parameter in the text: its scope's are not arguments.
            BrandParams params;
            TRY_VOID(brand_params_of_type_at(ctx, params, bound, 0, EnumBrands::Skipped));
            // The target is the parameter this binding fills, index j of the scope's node. If S's
            // parameter is bound to List(T), the edge from T to (S, 0) is expansive; bound to T
            // itself, it is not.
            Parameter to{scope.getScopeId(), static_cast<uint16_t>(j)};
            for (const auto& from : params.pairs()) flow.edges[from].emplace_back(to, !exact);
            // The bound type may name structs and bindings of its own, which add their edges too.
            TRY_VOID(add_flow(ctx, bound, flow, structs, depth + 1));
        }
    }
    return {};
}

Result<> add_flow(const GeneratorContext& ctx, schema::Type::Reader type, ParameterFlow& flow,
                  std::vector<uint64_t>& structs, unsigned depth) {
    check_walk_depth(depth, "parameter flow", 0);
    switch (type.which()) {
        case schema::Type::LIST: return add_flow(ctx, type.getList().getElementType(), flow, structs, depth + 1);
        case schema::Type::STRUCT:
            // Struct ids are collected so the caller can walk their fields; add_flow itself does
            // not open them.
            structs.push_back(type.getStruct().getTypeId());
            return add_brand_flow(ctx, type.getStruct().getBrand(), flow, structs, depth + 1);
        default: return {};  // enums and interfaces instantiate no field types
    }
}

// Whether `to` reaches `from` along the edges of `flow`.
bool reaches(const ParameterFlow& flow, Parameter to, Parameter from) {
    std::set<Parameter> seen{to};
    std::vector<Parameter> todo{to};
    while (!todo.empty()) {
        Parameter at = todo.back();
        todo.pop_back();
        if (at == from) return true;
        auto found = flow.edges.find(at);
        if (found == flow.edges.end()) continue;
        for (const auto& [next, expansive] : found->second) {
            if (seen.insert(next).second) todo.push_back(next);
        }
    }
    return false;
}

}  // namespace

// A copy of type in which every brand binds all its parameters as unbound; like substitute's
// copies, it lives in messages_ for this object's lifetime.
schema::Type::Reader SubstitutedBrands::unbound(const GeneratorContext& ctx, schema::Type::Reader type) {
    auto& message = messages_.emplace_back(std::make_unique<capnp::MallocMessageBuilder>(64));
    message->setRoot(type);
    auto copy = message->getRoot<schema::Type>();
    unbind_type(ctx, copy, 0);
    return copy.asReader();
}

namespace {

Result<bool> wraps_parameter_in_brand(const GeneratorContext& ctx, schema::Brand::Reader brand, unsigned depth);

// Whether `type` binds some generic parameter to a type that holds a
// parameter without being one (`S(List(T))`, `S(R(T))`): the only kind of
// binding that can make arguments grow.
Result<bool> wraps_parameter(const GeneratorContext& ctx, schema::Type::Reader type, unsigned depth) {
    check_walk_depth(depth, "wrapped parameters", 0);
    switch (type.which()) {
        // Lists and struct or interface brands are searched; enums and all other types never wrap.
        case schema::Type::LIST: return wraps_parameter(ctx, type.getList().getElementType(), depth + 1);
        case schema::Type::STRUCT: return wraps_parameter_in_brand(ctx, type.getStruct().getBrand(), depth + 1);
        case schema::Type::INTERFACE: return wraps_parameter_in_brand(ctx, type.getInterface().getBrand(), depth + 1);
        default: return false;
    }
}

Result<bool> wraps_parameter_in_brand(const GeneratorContext& ctx, schema::Brand::Reader brand, unsigned depth) {
    for (auto scope : brand.getScopes()) {
        if (scope.which() != schema::Brand::Scope::BIND) continue;
        for (auto binding : scope.getBind()) {
            if (binding.which() != schema::Brand::Binding::TYPE) continue;
            auto bound = binding.getType();
            // A bare parameter is only passed on, never wrapped.
            if (TRY(is_parameter(bound))) continue;
            BrandParams held;
            TRY_VOID(brand_params_of_type_at(ctx, held, bound, 0, EnumBrands::Skipped));
            // A binding that holds a parameter without being one wraps it; otherwise its own
            // brands are searched. S(List(T)) gives true and S(Text) false.
            if (!held.pairs().empty() || TRY(wraps_parameter(ctx, bound, depth + 1))) return true;
        }
    }
    return false;
}

}  // namespace

// True when some edge from the field's own bindings is expansive and its target can flow back to
// its source through the structs the type reaches. Only then could spelling this field's type keep
// producing ever larger argument lists.
Result<bool> field_type_instantiation_grows(const GeneratorContext& ctx, const NodeModel& node,
                                            const FieldModel& field) {
    // Cheap tests first: only a binding that wraps a parameter can start an
    // expansive edge.
    if (!node.is_generic() || field.which() != schema::Field::SLOT || !TRY(wraps_parameter(ctx, field.type, 0))) {
        return false;
    }
    ParameterFlow own, flow;
    std::vector<uint64_t> todo;
    TRY_VOID(add_flow(ctx, field.type, own, todo, 0));
    // The flow through every struct the field's type reaches, groups too.
    std::set<uint64_t> walked;
    while (!todo.empty()) {
        uint64_t id = todo.back();
        todo.pop_back();
        // walked lets each struct or group be visited once, so recursive structs still end the
        // loop.
        if (!walked.insert(id).second) continue;
        for (const auto& reached : ctx.model(id).fields) {
            // Group fields are walked as nodes of their own, whose fields add flow in the same
            // way.
            if (reached.which() == schema::Field::GROUP) {
                todo.push_back(reached.group_id());
            } else {
                TRY_VOID(add_flow(ctx, reached.type, flow, todo, 0));
            }
        }
    }
    // A cycle exists when an expansive edge's target flows back to its source. For struct S(T)
    // with a field of type S(List(T)), the expansive edge goes from (S,0) to (S,0). The target
    // equals the source, so reaches is true and so is the result.
    for (const auto& [from, targets] : own.edges) {
        for (const auto& [to, expansive] : targets) {
            if (expansive && reaches(flow, to, from)) return true;
        }
    }
    return false;
}

}  // namespace tolvane
