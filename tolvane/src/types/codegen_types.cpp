/*
 * Turns schema types into the Rust type paths the generator writes. type_text sorts a schema type
 * once into a TypeText, which holds a shape, a head path, pre-joined arguments and their count.
 * TypeText::text then spells that for one Leaf, so a field's type is sorted once and spelled for
 * its reader, builder, owned, pipeline or other item. Struct and interface references take their
 * arguments from the brand, walked over the node's enclosing scopes. Groups take the parameter
 * names in scope, and lists wrap their element's own text. parameters_texts builds a generic
 * node's where-clauses and phantom field from its parameter names.
 */
#include "types/codegen_types.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <unordered_map>

namespace tolvane {

// Anything that is not Side::Reader spells as the builder; the enum has only the two values.
std::string_view layout_member(Side side) { return side == Side::Reader ? "reader" : "builder"; }
std::string_view side_type(Side side) { return side == Side::Reader ? "Reader" : "Builder"; }

std::string_view Leaf::bare_name() const {
    switch (kind) {
        case Kind::Reader: return "Reader";
        case Kind::Builder: return "Builder";
        case Kind::Owned: return "Owned";
        case Kind::Client: return "Client";
        case Kind::Server: return "Server";
        case Kind::ServerDispatch: return "ServerDispatch";
        case Kind::Pipeline: return "Pipeline";
        case Kind::GetType: return "get_type";
    }
    // Reached only for a kind outside the enumerators, which the switch lists one by one; such a
    // value reads as Owned.
    return "Owned";
}

std::string Leaf::display() const {
    // Only Reader and Builder carry a lifetime: Leaf::reader("'a") displays as "Reader<'a>",
    // Leaf::client() as "Client".
    if (kind == Kind::Reader || kind == Kind::Builder) {
        return fill("«bare»<«lifetime»>"_t, {{"bare", bare_name()}, {"lifetime", lifetime}});
    }
    return std::string(bare_name());
}

// Arguments are joined with bare commas and no spaces, so {"T","U"} gives "T,U". Each spelling
// below builds on this and gives an empty string, not empty brackets, when there are no arguments.
std::string GenericArgs::listed() const { return join(items_, ","); }

std::string GenericArgs::bracketed() const {
    return empty() ? std::string() : fill("<«arguments»>"_t, {{"arguments", listed()}});
}

std::string GenericArgs::after_lifetime() const {
    return empty() ? std::string() : fill(",«arguments»"_t, {{"arguments", listed()}});
}

std::string GenericArgs::turbofish() const {
    return empty() ? std::string() : fill("::<«arguments»>"_t, {{"arguments", listed()}});
}

std::string GenericArgs::each_with_comma() const {
    return empty() ? std::string() : fill("«arguments»,"_t, {{"arguments", listed()}});
}

namespace {

// The same test Leaf::display uses: only these two leaves take a lifetime argument in
// TypeText::text.
bool has_lifetime(const Leaf& leaf) { return leaf.kind == Leaf::Kind::Reader || leaf.kind == Leaf::Kind::Builder; }

// Rust spelling of each fixed-size schema type, with Void as the unit type. The empty result for
// any other kind also serves as the "not a primitive" answer in type_text and list_type_text.
std::string_view primitive_name(schema::Type::Which kind) {
    switch (kind) {
        case schema::Type::VOID: return "()";
        case schema::Type::BOOL: return "bool";
        case schema::Type::INT8: return "i8";
        case schema::Type::INT16: return "i16";
        case schema::Type::INT32: return "i32";
        case schema::Type::INT64: return "i64";
        case schema::Type::UINT8: return "u8";
        case schema::Type::UINT16: return "u16";
        case schema::Type::UINT32: return "u32";
        case schema::Type::UINT64: return "u64";
        case schema::Type::FLOAT32: return "f32";
        case schema::Type::FLOAT64: return "f64";
        default: return {};
    }
}

}  // namespace

// Spells the type for one leaf from what the constructor stored. Nothing is looked up again, so
// spelling one TypeText for many leaves costs only string filling.
Result<std::string> TypeText::text(const Leaf& leaf) const {
    bool lifetime = has_lifetime(leaf);
    switch (shape_) {
        // Primitives and enums name the same Rust type for every leaf. An enum's head is its
        // qualified module path, so it reads the same for Reader, Builder and Owned.
        case Shape::Fixed: return head_;
        case Shape::Module:
            // With head "::capnp::text", Leaf::reader("'a") gives "::capnp::text::Reader<'a>" and
            // Leaf::owned() gives "::capnp::text::Owned".
            if (lifetime) {
                return fill("«head»::«bare»<«lifetime»>"_t,
                            {{"head", head_}, {"bare", leaf.bare_name()}, {"lifetime", leaf.lifetime}});
            }
            return fill("«head»::«bare»"_t, {{"head", head_}, {"bare", leaf.bare_name()}});
        case Shape::List:
            // An empty lifetime on a Reader or Builder falls through to the form without one. With
            // head "::capnp::struct_list", element "crate::p::S::Owned" and Leaf::reader("'a"),
            // the result is "::capnp::struct_list::Reader<'a,crate::p::S::Owned>"; Leaf::owned()
            // gives "::capnp::struct_list::Owned<crate::p::S::Owned>".
            if (lifetime && !leaf.lifetime.empty()) {
                return fill("«head»::«bare»<«lifetime»,«element»>"_t, {{"head", head_},
                                                                       {"bare", leaf.bare_name()},
                                                                       {"lifetime", leaf.lifetime},
                                                                       {"element", arguments_}});
            }
            return fill("«head»::«bare»<«element»>"_t,
                        {{"head", head_}, {"bare", leaf.bare_name()}, {"element", arguments_}});
        case Shape::Branded:
        case Shape::Group: {
            // A lifetime, or the dispatch's server type, comes before the arguments.
            std::optional<std::string_view> first;
            if (lifetime) first = leaf.lifetime;
            // The Group shape never takes the dispatch or function-path forms, so for a group only
            // Reader and Builder add a leading argument.
            bool dispatch = shape_ == Shape::Branded && leaf.kind == Leaf::Kind::ServerDispatch;
            if (dispatch) first = "_T";
            // The dispatch and get_type are functions' paths: their arguments follow `::`.
            if (shape_ == Shape::Branded && (dispatch || leaf.kind == Leaf::Kind::GetType)) {
                // Take head "crate::p::S", arguments "T,U" and a count of 2. ServerDispatch gives
                // "crate::p::S::ServerDispatch::<_T,T,U>" and get_type gives
                // "crate::p::S::get_type::<T,U>".
                if (first && argument_count_ > 0) {
                    return fill("«head»::«bare»::<«first»,«arguments»>"_t, {{"head", head_},
                                                                           {"bare", leaf.bare_name()},
                                                                           {"first", *first},
                                                                           {"arguments", arguments_}});
                }
                if (first) {
                    return fill("«head»::«bare»::<«first»>"_t,
                                {{"head", head_}, {"bare", leaf.bare_name()}, {"first", *first}});
                }
                if (argument_count_ > 0) {
                    return fill("«head»::«bare»::<«arguments»>"_t,
                                {{"head", head_}, {"bare", leaf.bare_name()}, {"arguments", arguments_}});
                }
                // Only a generic's get_type is called, so there are arguments.
                return fill("«head»::«bare»::"_t, {{"head", head_}, {"bare", leaf.bare_name()}});
            }
            // Type paths put the leading argument first, if any, then the brand's or group's
            // arguments. Leaf::reader("'a") on the head above gives "crate::p::S::Reader<'a,T,U>",
            // and with neither it is the bare path, "crate::p::S::Client".
            if (first && argument_count_ > 0) {
                return fill("«head»::«bare»<«first»,«arguments»>"_t, {{"head", head_},
                                                                      {"bare", leaf.bare_name()},
                                                                      {"first", *first},
                                                                      {"arguments", arguments_}});
            }
            if (first) {
                return fill("«head»::«bare»<«first»>"_t, {{"head", head_}, {"bare", leaf.bare_name()}, {"first", *first}});
            }
            if (argument_count_ > 0) {
                return fill("«head»::«bare»<«arguments»>"_t,
                            {{"head", head_}, {"bare", leaf.bare_name()}, {"arguments", arguments_}});
            }
            return fill("«head»::«bare»"_t, {{"head", head_}, {"bare", leaf.bare_name()}});
        }
        // A type parameter is spelled through the runtime's traits, not a module path. With name T
        // and root "::capnp", Leaf::reader("'a") gives "<T as
        // ::capnp::traits::Owned>::Reader<'a>", while Owned is just "T".
        case Shape::Parameter:
            switch (leaf.kind) {
                case Leaf::Kind::Reader:
                    return fill("<«name» as «capnp»::traits::Owned>::Reader<«lifetime»>"_t,
                                {{"name", head_}, {"capnp", capnp_}, {"lifetime", leaf.lifetime}});
                case Leaf::Kind::Builder:
                    return fill("<«name» as «capnp»::traits::Owned>::Builder<«lifetime»>"_t,
                                {{"name", head_}, {"capnp", capnp_}, {"lifetime", leaf.lifetime}});
                case Leaf::Kind::Owned: return head_;
                case Leaf::Kind::Pipeline:
                    return fill("<«name» as «capnp»::traits::Pipelined>::Pipeline"_t, {{"name", head_}, {"capnp", capnp_}});
                // Only Reader, Builder, Owned and Pipeline have a spelling for a type parameter.
                default: return unimplemented("unimplemented any_pointer leaf");
            }
    }
    // Reached only with a Shape value outside the enumerators.
    panic("unknown type text shape");
}

namespace {

Result<TypeText> list_type_text(const GeneratorContext& ctx, schema::Type::Reader element);

}  // namespace

// Sorts a schema type into the TypeText that all its leaves are spelled from. The costly work for
// structs, interfaces and lists happens here once: the brand walk or the element's text.
Result<TypeText> type_text(const GeneratorContext& ctx, schema::Type::Reader type) {
    using Shape = TypeText::Shape;
    const std::string& capnp = ctx.capnp();
    auto kind = type.which();
    switch (kind) {
        case schema::Type::TEXT: return TypeText(Shape::Module, fill("«capnp»::text"_t, {{"capnp", capnp}}));
        case schema::Type::DATA: return TypeText(Shape::Module, fill("«capnp»::data"_t, {{"capnp", capnp}}));
        case schema::Type::LIST: return list_type_text(ctx, type.getList().getElementType());
        case schema::Type::ENUM: return TypeText(Shape::Fixed, ctx.get_qualified_module(type.getEnum().getTypeId()));
        case schema::Type::STRUCT: {
            auto reference = type.getStruct();
            return branded_type_text(ctx, reference.getTypeId(), reference.getBrand(),
                                     ctx.get_qualified_module(reference.getTypeId()));
        }
        case schema::Type::INTERFACE: {
            auto reference = type.getInterface();
            return branded_type_text(ctx, reference.getTypeId(), reference.getBrand(),
                                     ctx.get_qualified_module(reference.getTypeId()));
        }
        case schema::Type::ANY_POINTER: {
            auto pointer = type.getAnyPointer();
            switch (pointer.which()) {
                case schema::Type::AnyPointer::PARAMETER: {
                    auto parameter = pointer.getParameter();
                    std::string_view name =
                        TRY(parameter_name(ctx, parameter.getScopeId(), parameter.getParameterIndex()));
                    // The parameter keeps its own name as head and the runtime root in capnp_,
                    // which only Shape::Parameter reads.
                    return TypeText(Shape::Parameter, std::string(name), {}, 0, capnp);
                }
                case schema::Type::AnyPointer::UNCONSTRAINED:
                case schema::Type::AnyPointer::IMPLICIT_METHOD_PARAMETER:
                    // Unconstrained pointers and implicit method parameters become the runtime's
                    // any_pointer module, spelled like text and data.
                    return TypeText(Shape::Module, fill("«capnp»::any_pointer"_t, {{"capnp", capnp}}));
                default: return std::unexpected(not_in_schema("anyPointer kind", pointer.which()));
            }
        }
        default: {
            // Any other kind must be a primitive; an empty name means a kind this code does not
            // know, reported as not_in_schema.
            std::string_view name = primitive_name(kind);
            if (name.empty()) return std::unexpected(not_in_schema("type kind", kind));
            return TypeText(Shape::Fixed, std::string(name));
        }
    }
}

namespace {

// The list module depends on the element kind. Struct, enum, interface and nested-list elements
// put their own text inside the brackets, recursing through type_text once per level of nesting.
Result<TypeText> list_type_text(const GeneratorContext& ctx, schema::Type::Reader element) {
    using Shape = TypeText::Shape;
    auto kind = element.which();
    // «capnp»::«module»::«bare»<…> over the element's text for `element_leaf`.
    auto generic = [&](std::string_view module, const Leaf& element_leaf) -> Result<TypeText> {
        // For List(List(UInt32)) with root "::capnp", the inner list gives head
        // "::capnp::primitive_list" and element "u32", spelled Owned as
        // "::capnp::primitive_list::Owned<u32>". The outer list has head "::capnp::list_list", so
        // Leaf::reader("'a") reads
        // "::capnp::list_list::Reader<'a,::capnp::primitive_list::Owned<u32>>".
        std::string inner = TRY(TRY(type_text(ctx, element)).text(element_leaf));
        return TypeText(Shape::List, fill("«capnp»::«module»"_t, {{"capnp", ctx.capnp()}, {"module", module}}),
                        std::move(inner), 1);
    };
    switch (kind) {
        // Text and data lists are Module shape with a fixed head, so their leaves carry no element
        // argument.
        case schema::Type::TEXT: return TypeText(Shape::Module, "::capnp::text_list");
        case schema::Type::DATA: return TypeText(Shape::Module, "::capnp::data_list");
        case schema::Type::LIST: return generic("list_list", Leaf::owned());
        case schema::Type::ENUM: return generic("enum_list", Leaf::owned());
        case schema::Type::STRUCT: return generic("struct_list", Leaf::owned());
        // Interface elements are spelled as their Client; every other element is spelled as its
        // Owned type.
        case schema::Type::INTERFACE: return generic("capability_list", Leaf::client());
        case schema::Type::ANY_POINTER: return fail("List(AnyPointer) is unsupported");
        default:
            // The same primitive test as type_text, so an unknown kind is an error before any text
            // is built.
            if (primitive_name(kind).empty()) return std::unexpected(not_in_schema("type kind", kind));
            return generic("primitive_list", Leaf::owned());
    }
}

}  // namespace

// Sorts the type anew on every call; field_type_texts keeps the TypeText instead, so a field's
// leaves share one sorting.
Result<std::string> type_string(const GeneratorContext& ctx, schema::Type::Reader type, const Leaf& leaf) {
    return TRY(type_text(ctx, type)).text(leaf);
}

Result<TypeText> field_type_text(const GeneratorContext& ctx, const FieldModel& field) {
    switch (field.which()) {
        case schema::Field::SLOT: return type_text(ctx, field.type);
        // A group field has no type of its own: its text names the group node's generated items,
        // with the parameters in scope as arguments.
        case schema::Field::GROUP: return group_type_text(ctx, field.group_id());
    }
    // Reached for a field kind outside the two the switch handles.
    return std::unexpected(not_in_schema("field kind", field.which()));
}

// Takes the stored Result so callers can spell a leaf straight from field_type_texts' vector; an
// error made earlier is handed back on every call.
Result<std::string> leaf_text(const Result<TypeText>& type, const Leaf& leaf) {
    if (!type) return std::unexpected(type.error());
    return type->text(leaf);
}

// Index i of the result is the text of node.fields[i]. The loop stops at the first failing field
// and returns its error, so a successful result holds only values.
Result<std::vector<Result<TypeText>>> field_type_texts(const GeneratorContext& ctx, const NodeModel& node) {
    std::vector<Result<TypeText>> texts;
    texts.reserve(node.fields.size());
    for (const auto& field : node.fields) {
        texts.push_back(field_type_text(ctx, field));
        // Moves the error out of the last element; the vector is dropped with it.
        if (!texts.back()) return std::unexpected(std::move(texts.back()).error());
    }
    return texts;
}

// Any other type kind, or any other pointer kind, gives false; errors come only from type_kind or
// any_pointer_kind.
Result<bool> is_parameter(schema::Type::Reader type) {
    if (TRY(type_kind(type)) != schema::Type::ANY_POINTER) return false;
    return TRY(any_pointer_kind(type.getAnyPointer())) == schema::Type::AnyPointer::PARAMETER;
}

namespace {

// The generic arguments that `scope` (or its absence) gives the parameters of one node.
Result<std::vector<std::string>> scope_arguments(const GeneratorContext& ctx, uint64_t node_id,
                                                 const std::optional<schema::Brand::Scope::Reader>& scope) {
    // One argument per parameter of node_id, in parameter order.
    const auto& parameters = ctx.model(node_id).parameters;
    std::vector<std::string> arguments;
    auto unbound = [&] { return fill("«capnp»::any_pointer::Owned"_t, {{"capnp", ctx.capnp()}}); };
    // The brand has no scope for this node, so every parameter is unbound and spelled as
    // any_pointer's Owned.
    if (!scope) {
        if (!parameters.empty()) arguments.assign(parameters.size(), unbound());
        return arguments;
    }
    switch (scope->which()) {
        case schema::Brand::Scope::INHERIT:
            // Inherit passes the node's own parameter names through as arguments, so the generated
            // type is written generic over the same names.
            for (const auto& parameter : parameters) arguments.emplace_back(TRY(parameter));
            return arguments;
        case schema::Brand::Scope::BIND: {
            auto bindings = scope->getBind();
            // A binding count that differs from the node's parameter count means the arguments
            // cannot be lined up by index, so this panics.
            if (bindings.size() != parameters.size()) {
                panic("brand binds " + std::to_string(bindings.size()) + " parameters of node " +
                      std::to_string(node_id) + ", which has " + std::to_string(parameters.size()));
            }
            arguments.reserve(bindings.size());
            for (auto binding : bindings) {
                switch (binding.which()) {
                    case schema::Brand::Binding::UNBOUND: arguments.push_back(unbound()); break;
                    case schema::Brand::Binding::TYPE:
                        // A bound type is spelled as its Owned item; binding Text gives
                        // "::capnp::text::Owned" with root "::capnp".
                        arguments.push_back(TRY(type_string(ctx, binding.getType(), Leaf::owned())));
                        break;
                    default: return std::unexpected(not_in_schema("brand binding kind", binding.which()));
                }
            }
            return arguments;
        }
        default: return std::unexpected(not_in_schema("brand scope kind", scope->which()));
    }
}

// The arguments `brand` gives the node and the scopes enclosing it (found
// along the parent map), outermost scope first.
Result<GenericArgs> brand_arguments(const GeneratorContext& ctx, uint64_t node_id, schema::Brand::Reader brand) {
    // The brand's scopes by id, read once: a lookup per scope of the chain
    // costs the same whatever the number of scopes. A scope the brand names
    // twice counts with its last entry.
    std::unordered_map<uint64_t, schema::Brand::Scope::Reader> scopes;
    for (auto scope : brand.getScopes()) scopes.insert_or_assign(scope.getScopeId(), scope);
    std::vector<std::vector<std::string>> lists;
    // One argument list per scope on the node's chain of enclosing nodes, each filled by
    // scope_arguments whether or not the brand names it.
    for (uint64_t current : scope_chain(ctx, node_id, ScopeLink::ParentMap, "brand scopes")) {
        std::optional<schema::Brand::Scope::Reader> scope;
        if (auto found = scopes.find(current); found != scopes.end()) scope = found->second;
        lists.push_back(TRY(scope_arguments(ctx, current, scope)));
    }
    std::vector<std::string> arguments;
    // Reversal puts the outermost scope's arguments first. Take Inner(B) nested in Outer(A) and a
    // brand binding only B to Text. Inner gives ["::capnp::text::Owned"] and Outer gives
    // ["::capnp::any_pointer::Owned"], so the result is
    // "::capnp::any_pointer::Owned,::capnp::text::Owned".
    for (auto list = lists.rbegin(); list != lists.rend(); ++list) {
        arguments.insert(arguments.end(), std::make_move_iterator(list->begin()), std::make_move_iterator(list->end()));
    }
    return GenericArgs(std::move(arguments));
}

}  // namespace

Result<TypeText> branded_type_text(const GeneratorContext& ctx, uint64_t node_id, schema::Brand::Reader brand,
                                   std::string module_path) {
    GenericArgs arguments = TRY(brand_arguments(ctx, node_id, brand));
    // The count travels with the joined text because TypeText::text picks its bracket forms by
    // whether there are any arguments.
    return TypeText(TypeText::Shape::Branded, std::move(module_path), arguments.listed(), arguments.items().size());
}

Result<std::string> do_branding(const GeneratorContext& ctx, uint64_t node_id, schema::Brand::Reader brand,
                                const Leaf& leaf, std::string_view module_path) {
    return TRY(branded_type_text(ctx, node_id, brand, std::string(module_path))).text(leaf);
}

Result<TypeText> group_type_text(const GeneratorContext& ctx, uint64_t group_id) {
    // Group arguments are the parameter names themselves, found along the scope ids; an unreadable
    // name is an error here, not a panic.
    GenericArgs arguments(TRY(parameters_in_scope(ctx, group_id, ScopeLink::ScopeIds, Unreadable::Fails)));
    return TypeText(TypeText::Shape::Group, ctx.get_qualified_module(group_id), arguments.listed(),
                    arguments.items().size());
}

Result<std::string> group_type_path(const GeneratorContext& ctx, uint64_t group_id, const Leaf& leaf) {
    return TRY(group_type_text(ctx, group_id)).text(leaf);
}

std::string where_clause(const std::vector<std::string>& bounds) {
    // Bounds are joined with a comma and a space, and the trailing space separates the clause from
    // what follows. {"T: X", "U: X"} gives "where T: X, U: X ".
    return fill("where «bounds» "_t, {{"bounds", join(bounds, ", ")}});
}

std::string pipeline_where(const GeneratorContext& ctx, const std::vector<std::string>& param_names,
                           const std::set<std::string>& owned) {
    std::vector<std::string> pipelined;
    for (const auto& name : param_names) {
        // Each parameter needs Pipelined and a Pipeline convertible from a typeless pipeline.
        // Names in owned also get Owned in the same bound, so each name yields one clause.
        pipelined.push_back(
            owned.contains(name)
                ? fill("«name»: «capnp»::traits::Pipelined + «capnp»::traits::Owned, <«name» as «capnp»::traits::Pipelined>::Pipeline: «capnp»::capability::FromTypelessPipeline"_t,
                       {{"name", name}, {"capnp", ctx.capnp()}})
                : fill("«name»: «capnp»::traits::Pipelined, <«name» as «capnp»::traits::Pipelined>::Pipeline: «capnp»::capability::FromTypelessPipeline"_t,
                       {{"name", name}, {"capnp", ctx.capnp()}}));
    }
    return where_clause(pipelined);
}

TypeParameterTexts parameters_texts(const GeneratorContext& ctx, const NodeModel& node) {
    TypeParameterTexts texts;
    // A node without parameters keeps every text empty.
    if (!node.is_generic()) return texts;
    const std::string& capnp = ctx.capnp();
    // No error to give from here: an unreadable name panics.
    texts.param_names = *parameters_in_scope(ctx, node.id(), ScopeLink::ParentMap, Unreadable::Panics);
    // The parameter names are also the node's arguments: ["T","U"] gives params "T,U" and
    // bracketed_params "<T,U>".
    texts.arguments = GenericArgs(texts.param_names);
    texts.params = texts.arguments.listed();
    texts.bracketed_params = texts.arguments.bracketed();

    std::vector<std::string> owned, owned_static;
    for (const auto& name : texts.param_names) {
        owned.push_back(fill("«name»: «capnp»::traits::Owned"_t, {{"name", name}, {"capnp", capnp}}));
        owned_static.push_back(fill("«name»:'static + «capnp»::traits::Owned"_t, {{"name", name}, {"capnp", capnp}}));
    }
    // For T and root "::capnp", where reads "where T: ::capnp::traits::Owned " and where_static
    // adds 'static to the same bound.
    texts.where = where_clause(owned);
    texts.where_static = where_clause(owned_static);
    // The node's own pipeline clause binds no parameter as Owned.
    texts.pipeline_where = pipeline_where(ctx, texts.param_names, {});
    // One parameter is named directly, as in PhantomData<T>; two or more go in a tuple, as in
    // PhantomData<(T,U)>.
    texts.phantom_type = texts.param_names.size() == 1
                             ? fill("_phantom: ::core::marker::PhantomData<«param»>"_t, {{"param", texts.param_names[0]}})
                             : fill("_phantom: ::core::marker::PhantomData<(«params»)>"_t, {{"params", texts.params}});
    // The value names no type; Rust infers it from the field's declared phantom type.
    texts.phantom_value = "_phantom: ::core::marker::PhantomData,";
    return texts;
}

}  // namespace tolvane
