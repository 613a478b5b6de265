// Type names for schema types, branded node paths and the generic-parameter
// texts of a node.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/context.h"

namespace tolvane {

// The two views of a struct that accessors are generated for.
enum class Side { Reader, Builder };
// "reader" / "builder": the member of the generated type holding the layout view.
std::string_view layout_member(Side side);
// "Reader" / "Builder": the generated type.
std::string_view side_type(Side side);

// Which generated item of a type a type path names.
struct Leaf {
    enum class Kind { Reader, Builder, Owned, Client, Server, ServerDispatch, Pipeline, GetType };
    Kind kind;
    std::string lifetime;  // Reader and Builder only

    static Leaf reader(std::string lifetime) { return {Kind::Reader, std::move(lifetime)}; }
    static Leaf builder(std::string lifetime) { return {Kind::Builder, std::move(lifetime)}; }
    static Leaf owned() { return {Kind::Owned, {}}; }
    static Leaf client() { return {Kind::Client, {}}; }
    static Leaf server() { return {Kind::Server, {}}; }
    static Leaf server_dispatch() { return {Kind::ServerDispatch, {}}; }
    static Leaf pipeline() { return {Kind::Pipeline, {}}; }
    static Leaf get_type() { return {Kind::GetType, {}}; }
    static Leaf of(Side side, std::string lifetime) {
        return side == Side::Reader ? reader(std::move(lifetime)) : builder(std::move(lifetime));
    }

    // "Reader<'a>", "Owned", "get_type".
    std::string display() const;
    // "Reader", "Owned", "get_type".
    std::string_view bare_name() const;
    bool operator==(const Leaf&) const = default;
};

// The rendered generic-parameter texts of a node («param_names», «params»,
// «where», «where_static», «pipeline_where», «phantom_value», «phantom_type»).
struct TypeParameterTexts {
    std::vector<std::string> param_names;
    std::string params;
    std::string where;
    std::string where_static;
    std::string pipeline_where;
    std::string phantom_value;
    std::string phantom_type;
};

// The type text of a schema type for a leaf: "::capnp::text::Reader<'a>", "u32".
Result<std::string> type_string(const GeneratorContext& ctx, schema::Type::Reader type, const Leaf& leaf);
// True exactly for an anyPointer that is a generic type parameter.
Result<bool> is_parameter(schema::Type::Reader type);

// «path»::«bare»«separator»<«arguments»> for a struct or interface reference.
Result<std::string> do_branding(const GeneratorContext& ctx, uint64_t node_id, schema::Brand::Reader brand,
                                const Leaf& leaf, std::string_view module_path);

// The parameter names in scope at a node, outermost scope first (follows the
// parent map, so implicit method structs see their interface's parameters).
std::vector<std::string> get_type_parameters(const GeneratorContext& ctx, uint64_t node_id);

TypeParameterTexts parameters_texts(const GeneratorContext& ctx, schema::Node::Reader node);

}  // namespace tolvane
