// Type rendering: type names for schema types, branded node paths, group
// paths and the generic-parameter texts of a node, with the typed fragments
// they are made of (generic arguments, the scope chain of a node, parameter
// names). Rust brackets, paths and where-clauses are put together here and
// in the templates, nowhere else.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/context.h"
#include "types/scopes.h"

namespace tolvane {

// The two views of a struct that accessors are generated for.
enum class Side { Reader, Builder };
// "reader" / "builder": the member of the generated type holding the layout view.
std::string_view layout_member(Side side);
// "Reader" / "Builder": the generated type.
std::string_view side_type(Side side);

// The generic arguments of a generated item, in the spellings the templates
// need. Empty arguments spell as nothing in every form.
class GenericArgs {
  public:
    GenericArgs() = default;
    explicit GenericArgs(std::vector<std::string> items) : items_(std::move(items)) {}

    bool empty() const { return items_.empty(); }
    const std::vector<std::string>& items() const { return items_; }
    // "T,U"
    std::string listed() const;
    // "<T,U>"
    std::string bracketed() const;
    // ",T,U", to follow a lifetime: Reader<'a,T,U>.
    std::string after_lifetime() const;
    // "::<T,U>", the turbofish of a function path.
    std::string turbofish() const;
    // "T,U,": each argument followed by a comma.
    std::string each_with_comma() const;

  private:
    std::vector<std::string> items_;
};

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
    GenericArgs arguments;          // the parameter names as arguments
    std::string params;             // arguments.listed()
    std::string bracketed_params;   // arguments.bracketed()
    std::string where;
    std::string where_static;
    std::string pipeline_where;
    std::string phantom_value;
    std::string phantom_type;
};

// A type rendered for any leaf. What every leaf shares (the path, the
// arguments a brand gives, the element of a list) is put together once when
// it is made; text() adds only what the leaf changes. A field's type is made
// once per struct and read by its getters, setters, pipeline getter and
// field-type arm.
class TypeText {
  public:
    // "::capnp::text::Reader<'a>", "crate::foo_capnp::bar::Owned<T>", "u32".
    Result<std::string> text(const Leaf& leaf) const;
    // About the length of any of its texts.
    size_t weight() const { return head_.size() + arguments_.size(); }

    enum class Shape {
        Fixed,      // the same for every leaf: primitives and enums
        Module,     // «head»::«leaf»: texts, data, lists of them, unconstrained pointers
        List,       // «head»::«bare»<«lifetime»,«element»>
        Branded,    // «head»::«bare»<«lifetime»,«arguments»>, «head»::«bare»::<_T,«arguments»>: structs and interfaces
        Group,      // «head»::«bare»<«lifetime»,«arguments»>
        Parameter,  // the type parameter named «head»
    };
    TypeText(Shape shape, std::string head, std::string arguments = {}, size_t argument_count = 0,
             std::string capnp = {})
        : shape_(shape), head_(std::move(head)), arguments_(std::move(arguments)),
          argument_count_(argument_count), capnp_(std::move(capnp)) {}

  private:
    Shape shape_;
    std::string head_;
    std::string arguments_;  // "A,B": the brand's arguments, a group's parameters or a list's element
    size_t argument_count_;
    std::string capnp_;  // the runtime root, for a parameter's leaves
};

Result<TypeText> type_text(const GeneratorContext& ctx, schema::Type::Reader type);
// The struct or interface `node_id` as `brand` gives it, at `module_path`.
Result<TypeText> branded_type_text(const GeneratorContext& ctx, uint64_t node_id, schema::Brand::Reader brand,
                                   std::string module_path);
// A group's generated items with the parameters in scope at the group (found
// along the scope ids) as their arguments.
Result<TypeText> group_type_text(const GeneratorContext& ctx, uint64_t group_id);
// A slot's type, or a group field's group.
Result<TypeText> field_type_text(const GeneratorContext& ctx, const FieldModel& field);
// The text of a type made earlier, or the error that making it gave.
Result<std::string> leaf_text(const Result<TypeText>& type, const Leaf& leaf);

// The type text of every field of a struct, by field index, made in field
// order; the first field whose type cannot be rendered gives the error.
Result<std::vector<Result<TypeText>>> field_type_texts(const GeneratorContext& ctx, const NodeModel& node);

// The type text of a schema type for a leaf: "::capnp::text::Reader<'a>", "u32".
Result<std::string> type_string(const GeneratorContext& ctx, schema::Type::Reader type, const Leaf& leaf);
// True exactly for an anyPointer that is a generic type parameter.
Result<bool> is_parameter(schema::Type::Reader type);

// «path»::Reader<'a,T,U>, «path»::get_type::<T,U>: a struct or interface reference.
Result<std::string> do_branding(const GeneratorContext& ctx, uint64_t node_id, schema::Brand::Reader brand,
                                const Leaf& leaf, std::string_view module_path);

// «path»::Reader<'a,T,U>, «path»::Pipeline<T,U>, «path»::Owned: the path of a
// group's generated item with the parameters in scope at the group (found
// along the scope ids) as its arguments.
Result<std::string> group_type_path(const GeneratorContext& ctx, uint64_t group_id, const Leaf& leaf);


TypeParameterTexts parameters_texts(const GeneratorContext& ctx, const NodeModel& node);
// "where «bounds» ", the bounds joined with commas.
std::string where_clause(const std::vector<std::string>& bounds);
// «pipeline_where» with the parameters in `owned` bound `Owned` as well.
std::string pipeline_where(const GeneratorContext& ctx, const std::vector<std::string>& param_names,
                           const std::set<std::string>& owned);

}  // namespace tolvane
