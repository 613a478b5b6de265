// The interface arm: the walk over an interface's methods and superclasses,
// the client side of its module, and the assembly of the module (the server
// side lives in interface_server.cpp).
#include <unordered_set>

#include "emit/doc_comment.h"
#include "emit/getters.h"
#include "emit/interfaces.h"
#include "types/literals.h"
#include "types/generics.h"

namespace tolvane {

namespace {

// `outer` is the brand that reached `iface_node`, or null for the interface
// being generated, whose superclasses' brands are written in its own scope.
// `listed` holds the ids in `supers`: an ancestor already listed is passed
// over with everything above it, which is listed already too.
Result<> find_supers_through(const GeneratorContext& ctx, const NodeModel& iface_node,
                             const schema::Brand::Reader* outer, std::vector<SuperInterface>& supers,
                             std::unordered_set<uint64_t>& listed, SubstitutedBrands& brands, unsigned depth) {
    check_walk_depth(depth, "superclasses", iface_node.id());
    for (const auto& super : iface_node.superclasses) {
        const NodeModel& super_node = ctx.model(super.id);
        if (super_node.which() != schema::Node::INTERFACE) {
            panic("superclass " + std::to_string(super.id) + " of interface " + std::to_string(iface_node.id()) +
                  " is not an interface");
        }
        if (listed.contains(super.id)) continue;
        schema::Brand::Reader brand =
            outer == nullptr ? super.brand : TRY(brands.substitute(ctx, super.brand, *outer));
        TRY_VOID(find_supers_through(ctx, super_node, &brand, supers, listed, brands, depth + 1));
        supers.push_back({super.id, brand});
        listed.insert(super.id);
    }
    return {};
}

}  // namespace

Result<> find_super_interfaces(const GeneratorContext& ctx, const NodeModel& iface_node,
                               std::vector<SuperInterface>& supers, SubstitutedBrands& brands) {
    std::unordered_set<uint64_t> listed;
    return find_supers_through(ctx, iface_node, nullptr, supers, listed, brands, 0);
}

std::string base_traits(const std::vector<std::string>& super_traits) {
    if (super_traits.empty()) return ": 'static";
    return fill(": «traits» + 'static"_t, {{"traits", join(super_traits, " + ")}});
}

namespace {

// What the method walk collects for the client side.
struct ClientLists {
    TextList aliases;  // the Params and Results type aliases, in method order
    TextList client_methods;
    UsedParams owned;  // parameters the request methods' types need `Owned`
};

// What one method gives the client side: its type aliases (Params, and
// Results unless it streams), its request method and the parameters their
// types need `Owned`.
struct ClientPieces {
    TextList aliases;
    FormattedText request_method;
    UsedParams owned;
};

// What one method gives the server side: its arm of the dispatcher and its
// method of the Server trait with the method's doc comment above it.
struct ServerPieces {
    FormattedText dispatch_arm;
    FormattedText doc;
    FormattedText server_method;
};

struct MethodPieces {
    ClientPieces client;
    ServerPieces server;
};

// The parameter or result struct of a method as the aliases name it.
struct MethodStruct {
    std::string type;  // «param_type» / «result_type»: the branded Owned path
    std::string tps;   // «param_tps» / «result_tps»: the alias's generic arguments
};

// True for the struct the schema compiler makes for a parameter or result
// list (scope id 0). The frame generates it inside the interface's module
// (implicit_struct_modules), where the context records its path.
bool is_implicit(const GeneratorContext& ctx, uint64_t struct_id) { return ctx.model(struct_id).scope_id() == 0; }

// A named struct takes the generic arguments its brand binds; an implicit
// one those of the interface.
Result<MethodStruct> method_struct(const GeneratorContext& ctx, const InterfaceTexts& iface, uint64_t struct_id,
                                   schema::Brand::Reader brand) {
    std::string tps = is_implicit(ctx, struct_id) ? iface.type_params.params : TRY(get_ty_params_of_brand(ctx, brand));
    std::string type = TRY(do_branding(ctx, struct_id, brand, Leaf::owned(), ctx.get_qualified_module(struct_id)));
    return MethodStruct{std::move(type), std::move(tps)};
}

// Everything one method contributes, client and server side.
Result<MethodPieces> walk_method(const GeneratorContext& ctx, const InterfaceTexts& iface, unsigned ordinal,
                                 const MethodModel& m) {
    std::string_view name = TRY(m.name);
    FormattedText doc = TRY(doc_comment(m.doc));
    MethodTexts method{ordinal, capitalize_first_letter(name), camel_to_snake_case(name), module_name(name), "", ""};
    MethodPieces pieces;
    ClientPieces& client = pieces.client;
    ServerPieces& server = pieces.server;

    MethodStruct params = TRY(method_struct(ctx, iface, m.param_struct(), m.param_brand));
    TRY_VOID(params_owned_by_brand(ctx, m.param_brand, client.owned));
    method.param_tps = params.tps;
    client.aliases.push_back(render("pub type «Name»Params<«param_tps»> = «capnp»::capability::Params<«param_type»>;"_t,
                                    {{"Name", method.name},
                                     {"param_tps", method.param_tps},
                                     {"capnp", iface.capnp},
                                     {"param_type", params.type}}));

    if (m.result_struct() == STREAM_RESULT_ID) {
        server.dispatch_arm = line(dispatch_arm(iface, method, CallKind::Streaming));
        server.doc = doc;
        server.server_method = line(server_method(iface, method, CallKind::Streaming));
        client.request_method = render(R"(
«doc»
pub fn «snake»_request(&self) -> «capnp»::capability::StreamingRequest<«param_type»> {
    self.client.new_streaming_call(_private::TYPE_ID, «ordinal», ::core::option::Option::None)
}
)"_t,
                                       {{"doc", std::move(doc)},
                                        {"snake", method.snake},
                                        {"capnp", iface.capnp},
                                        {"param_type", params.type},
                                        {"ordinal", ordinal}});
        return pieces;
    }

    server.dispatch_arm = line(dispatch_arm(iface, method, CallKind::Plain));
    MethodStruct results = TRY(method_struct(ctx, iface, m.result_struct(), m.result_brand));
    TRY_VOID(params_owned_by_brand(ctx, m.result_brand, client.owned));
    method.result_tps = results.tps;
    client.aliases.push_back(render("pub type «Name»Results<«result_tps»> = «capnp»::capability::Results<«result_type»>;"_t,
                                    {{"Name", method.name},
                                     {"result_tps", method.result_tps},
                                     {"capnp", iface.capnp},
                                     {"result_type", results.type}}));
    server.doc = doc;
    server.server_method = line(server_method(iface, method, CallKind::Plain));
    client.request_method = render(R"(
«doc»
pub fn «snake»_request(&self) -> «capnp»::capability::Request<«param_type»,«result_type»> {
    self.client.new_call(_private::TYPE_ID, «ordinal», ::core::option::Option::None)
}
)"_t,
                                   {{"doc", std::move(doc)},
                                    {"snake", method.snake},
                                    {"capnp", iface.capnp},
                                    {"param_type", params.type},
                                    {"result_type", results.type},
                                    {"ordinal", ordinal}});
    return pieces;
}

// The ancestors' interface ids routed to their dispatchers, and their Server
// traits as the bounds of this interface's Server trait.
struct SuperclassPieces {
    TextList superclass_arms;
    std::string base_traits;
};

Result<SuperclassPieces> walk_superclasses(const GeneratorContext& ctx, const NodeModel& node) {
    std::vector<SuperInterface> supers;
    SubstitutedBrands brands;
    TRY_VOID(find_super_interfaces(ctx, node, supers, brands));
    SuperclassPieces pieces;
    std::vector<std::string> super_traits;
    for (auto [id, brand] : supers) {
        const std::string& module = ctx.get_qualified_module(id);
        std::string dispatch_path = TRY(do_branding(ctx, id, brand, Leaf::server_dispatch(), module));
        pieces.superclass_arms.push_back(line(superclass_arm(id, dispatch_path)));
        super_traits.push_back(TRY(do_branding(ctx, id, brand, Leaf::server(), module)));
    }
    pieces.base_traits = base_traits(super_traits);
    return pieces;
}

// The Owned marker of the client, which differs between a plain and a generic interface.
FormattedText owned_items(const InterfaceTexts& iface) {
    if (!iface.generic) {
        return render(R"rs(
#[derive(Copy, Clone)]
pub struct Owned(());
impl «capnp»::introspect::Introspect for Owned { fn introspect() -> «capnp»::introspect::Type { «capnp»::introspect::TypeVariant::Capability.into() } }
impl ::capnp::traits::Owned for Owned { type Reader<'a> = Client; type Builder<'a> = Client; }
impl «capnp»::traits::Pipelined for Owned { type Pipeline = Client; }
)rs"_t,
                      {{"capnp", iface.capnp}});
    }
    const TypeParameterTexts& tp = iface.type_params;
    return render(R"rs(
#[derive(Copy, Clone)]
pub struct Owned<«params»> {
    «phantom_type»
}
impl <«params»> «capnp»::introspect::Introspect for Owned <«params»> «where» { fn introspect() -> «capnp»::introspect::Type { «capnp»::introspect::TypeVariant::Capability.into() } }
impl <«params»> «capnp»::traits::Owned for Owned <«params»> «where» { type Reader<'a> = Client<«params»>; type Builder<'a> = Client<«params»>; }
impl <«params»> «capnp»::traits::Pipelined for Owned <«params»> «where» { type Pipeline = Client«bracketed_params»; }
)rs"_t,
                  {{"params", tp.params},
                   {"phantom_type", tp.phantom_type},
                   {"capnp", iface.capnp},
                   {"where", tp.where},
                   {"bracketed_params", iface.bracketed_params}});
}

// The Client type, its trait impls and its request methods.
FormattedText client_items(const GeneratorContext& ctx, const InterfaceTexts& iface, TextList client_methods,
                           const UsedParams& owned) {
    const TypeParameterTexts& tp = iface.type_params;
    // The request methods bound `Owned` only the parameters their types ask it of.
    std::vector<std::string> owned_bounds;
    for (const auto& name : tp.param_names) {
        if (owned.contains(name)) {
            owned_bounds.push_back(fill("«name»: «capnp»::traits::Owned"_t, {{"name", name}, {"capnp", ctx.capnp()}}));
        }
    }
    std::string methods_where = owned_bounds.empty() ? "" : where_clause(owned_bounds);
    FormattedText phantom_field = iface.generic ? line(tp.phantom_type) : FormattedText();
    return render(R"rs(
pub struct Client«bracketed_params» {
    pub client: «capnp»::capability::Client,
    «phantom_field»
}
impl «bracketed_params» «capnp»::capability::FromClientHook for Client«bracketed_params» {
    fn new(hook: Box<«capnp»::capability::DynClientHook>) -> Self {
        Self { client: «capnp»::capability::Client::new(hook), «phantom_value» }
    }
    fn into_client_hook(self) -> Box<«capnp»::capability::DynClientHook> {
        self.client.hook
    }
    fn as_client_hook(&self) -> &«capnp»::capability::DynClientHook {
        &*self.client.hook
    }
}
«owned_items»
impl <'a,«params»> «capnp»::traits::FromPointerReader<'a> for Client<«params»> «where» {
    fn get_from_pointer(reader: &«capnp»::private::layout::PointerReader<'a>, _default: ::core::option::Option<&'a [«capnp»::Word]>) -> «capnp»::Result<Self> {
        ::core::result::Result::Ok(«capnp»::capability::FromClientHook::new(reader.get_capability()?))
    }
}
impl <'a,«params»> «capnp»::traits::FromPointerBuilder<'a> for Client<«params»> «where» {
    fn init_pointer(_builder: «capnp»::private::layout::PointerBuilder<'a>, _size: u32) -> Self {
        unimplemented!()
    }
    fn get_from_pointer(builder: «capnp»::private::layout::PointerBuilder<'a>, _default: ::core::option::Option<&'a [«capnp»::Word]>) -> «capnp»::Result<Self> {
        ::core::result::Result::Ok(«capnp»::capability::FromClientHook::new(builder.get_capability()?))
    }
}

impl <«params»> «capnp»::traits::SetterInput<Owned<«params»>> for Client<«params»> «where» {
    fn set_pointer_builder(mut pointer: «capnp»::private::layout::PointerBuilder<'_>, from: Self, _canonicalize: bool) -> «capnp»::Result<()> {
        pointer.set_capability(from.client.hook);
        ::core::result::Result::Ok(())
    }
}
impl «bracketed_params» «capnp»::traits::HasTypeId for Client«bracketed_params» {
    const TYPE_ID: u64 = _private::TYPE_ID;
}
impl «bracketed_params» Clone for Client«bracketed_params» {
    fn clone(&self) -> Self {
        Self { client: self.client.clone(), «phantom_value» }
    }
}
impl «bracketed_params» Client«bracketed_params» «methods_where»{
    «client_methods»
}
)rs"_t,
                  {{"bracketed_params", iface.bracketed_params},
                   {"capnp", iface.capnp},
                   {"phantom_field", std::move(phantom_field)},
                   {"phantom_value", tp.phantom_value},
                   {"owned_items", owned_items(iface)},
                   {"params", tp.params},
                   {"where", tp.where},
                   {"methods_where", methods_where},
                   {"client_methods", FormattedText(std::move(client_methods))}});
}

}  // namespace

Result<std::vector<InnerModule>> implicit_struct_modules(const GeneratorContext& ctx, const NodeView& view) {
    std::vector<InnerModule> modules;
    for (const auto& method : view.node.methods) {
        std::vector<uint64_t> structs{method.param_struct()};
        // A streaming method has no results of its own.
        if (method.result_struct() != STREAM_RESULT_ID) structs.push_back(method.result_struct());
        for (uint64_t id : structs) {
            if (is_implicit(ctx, id)) modules.push_back({id, TRY(ctx.get_last_name(id))});
        }
    }
    return modules;
}

Result<FormattedText> generate_interface(const GeneratorContext& ctx, const NodeView& view, TextList nested) {
    InterfaceTexts iface{ctx.capnp(), std::string(view.name), parameters_texts(ctx, view.node), "",
                         view.node.is_generic()};
    const TypeParameterTexts& tp = iface.type_params;
    iface.bracketed_params = tp.bracketed_params;

    ClientLists client;
    ServerLists server;
    server.private_items.push_back(
        render("pub(crate) const TYPE_ID: u64 = «type_id»;"_t, {{"type_id", format_u64(view.id)}}));

    unsigned ordinal = 0;
    for (const auto& method : view.node.methods) {
        MethodPieces pieces = TRY(walk_method(ctx, iface, ordinal++, method));
        for (auto& alias : pieces.client.aliases) client.aliases.push_back(std::move(alias));
        client.client_methods.push_back(std::move(pieces.client.request_method));
        client.owned.merge(pieces.client.owned);
        server.dispatch_arms.push_back(std::move(pieces.server.dispatch_arm));
        if (!pieces.server.doc.empty()) server.server_methods.push_back(std::move(pieces.server.doc));
        server.server_methods.push_back(std::move(pieces.server.server_method));
    }
    SuperclassPieces supers = TRY(walk_superclasses(ctx, view.node));
    server.superclass_arms = std::move(supers.superclass_arms);
    server.base_traits = std::move(supers.base_traits);

    FormattedText body = render(R"(
#![allow(unused_variables)]
«aliases»

«client_items»
«server_items»
«nested»
)"_t,
                                {{"aliases", FormattedText(std::move(client.aliases))},
                                 {"client_items", client_items(ctx, iface, std::move(client.client_methods), client.owned)},
                                 {"server_items", server_items(iface, std::move(server))},
                                 {"nested", FormattedText(std::move(nested))}});

    std::string module_header =
        iface.generic ? fill("pub mod «node_name» { /* («param_list») */"_t,
                             {{"node_name", view.name}, {"param_list", tp.params}})
                      : fill("pub mod «node_name» {"_t, {{"node_name", view.name}});
    // Two blank lines set the interface apart from what comes before it.
    return render(R"(


«doc»
«module_header»
    «body»
}
)"_t,
                  {{"doc", TRY(doc_comment(view.node.doc))},
                   {"module_header", module_header}, {"body", std::move(body)}});
}

}  // namespace tolvane
