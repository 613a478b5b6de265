// The server side of an interface module: the Server trait, the dispatcher
// that routes calls by interface id and method id, and the private module.
#include "emit/interfaces.h"
#include "types/literals.h"

namespace tolvane {

namespace {

// The opening lines of the dispatcher impls, which differ between a plain
// and a generic interface.
struct DispatcherImpls {
    // Only the opening line "impl ... {" of the Deref impl; server_items writes the body and the
    // closing brace under it, so this header and that template must change together.
    std::string deref;
    std::string clone;
    // The capability::Server impl is bounded by the static where clause rather than the plain one,
    // as are the inherent impl below and the FromServer impl in server_items.
    std::string server;
    // Opens the inherent impl that holds dispatch_call_internal, which the superclass arms of
    // descendant interfaces call by path.
    std::string internal;
};

// Picks the header forms by iface.generic. A plain interface needs only the capnp path. A generic
// one puts the interface's parameters before _T, bounds _T by Server«bracketed_params», and writes
// ServerDispatch<_T,«params»>. Deref and Clone take tp.where, while Server and the inherent impl
// take tp.where_static.
DispatcherImpls dispatcher_impls(const InterfaceTexts& iface) {
    if (!iface.generic) {
        return {
            "impl <_T: Server> ::core::ops::Deref for ServerDispatch<_T> {",
            "impl <_T: Server> ::core::clone::Clone for ServerDispatch<_T> {",
            fill("impl <_T: Server> «capnp»::capability::Server for ServerDispatch<_T> {"_t, {{"capnp", iface.capnp}}),
            "impl <_T :Server> ServerDispatch<_T> {",
        };
    }
    const TypeParameterTexts& tp = iface.type_params;
    return {
        fill("impl <«params», _T: Server«bracketed_params»> ::core::ops::Deref for ServerDispatch<_T,«params»> «where» {"_t,
             {{"params", tp.params}, {"bracketed_params", iface.bracketed_params}, {"where", tp.where}}),
        fill("impl <«params», _T: Server«bracketed_params»> ::core::clone::Clone for ServerDispatch<_T,«params»> «where» {"_t,
             {{"params", tp.params}, {"bracketed_params", iface.bracketed_params}, {"where", tp.where}}),
        fill("impl <«params», _T: Server«bracketed_params»> «capnp»::capability::Server for ServerDispatch<_T,«params»> «where_static» {"_t,
             {{"params", tp.params},
              {"bracketed_params", iface.bracketed_params},
              {"capnp", iface.capnp},
              {"where_static", tp.where_static}}),
        fill("impl <«params», _T: Server«bracketed_params»> ServerDispatch<_T,«params»> «where_static» {"_t,
             {{"params", tp.params}, {"bracketed_params", iface.bracketed_params}, {"where_static", tp.where_static}}),
    };
}

}  // namespace

// Builds one arm of the method_id match in dispatch_call_internal. It calls the trait method
// through <_T as Server«bracketed_params»> so a generic interface reaches the right trait
// instance. For example, ordinal 2 and method get_value give "2 => ...::get_value(this, ...),
// false),". The final flag of DispatchCallResult::new is true only for streaming calls.
std::string dispatch_arm(const InterfaceTexts& iface, const MethodTexts& method, CallKind call) {
    // A streaming call passes the typed params alone, which matches the streaming signature that
    // server_method writes.
    if (call == CallKind::Streaming) {
        return fill(
            "«ordinal» => «capnp»::capability::DispatchCallResult::new(«capnp»::capability::Promise::from_future(<_T as Server«bracketed_params»>::«method»(this, «capnp»::private::capability::internal_get_typed_params(params))), true),"_t,
            {{"ordinal", method.ordinal},
             {"capnp", iface.capnp},
             {"bracketed_params", iface.bracketed_params},
             {"method", method.method}});
    }
    // A plain call passes the typed params and the typed results, in that order, as the two
    // parameters after self.
    return fill(
        "«ordinal» => «capnp»::capability::DispatchCallResult::new(«capnp»::capability::Promise::from_future(<_T as Server«bracketed_params»>::«method»(this, «capnp»::private::capability::internal_get_typed_params(params), «capnp»::private::capability::internal_get_typed_results(results))), false),"_t,
        {{"ordinal", method.ordinal},
         {"capnp", iface.capnp},
         {"bracketed_params", iface.bracketed_params},
         {"method", method.method}});
}

// Writes the default body of one Server trait method: a ready future that fails with an
// unimplemented error naming «node_name»::Server::«method». An implementor therefore overrides
// only the methods it serves. The argument list must match what dispatch_arm passes for the same
// CallKind.
std::string server_method(const InterfaceTexts& iface, const MethodTexts& method, CallKind call) {
    if (call == CallKind::Streaming) {
        return fill(
            R"(fn «method»(self: «capnp»::capability::Rc<Self>, _: «Name»Params<«param_tps»>) -> impl ::core::future::Future<Output = Result<(), «capnp»::Error>> + 'static { ::core::future::ready(Err(«capnp»::Error::unimplemented("method «node_name»::Server::«method» not implemented".to_string()))) })"_t,
            {{"method", method.method},
             {"capnp", iface.capnp},
             {"Name", method.name},
             {"param_tps", method.param_tps},
             {"node_name", iface.node_name}});
    }
    // Params and Results each take their own generic arguments (param_tps, result_tps). A named
    // struct may bind different arguments from those of the interface.
    return fill(
        R"(fn «method»(self: «capnp»::capability::Rc<Self>, _: «Name»Params<«param_tps»>, _: «Name»Results<«result_tps»>) -> impl ::core::future::Future<Output = Result<(), «capnp»::Error>> + 'static { ::core::future::ready(Err(«capnp»::Error::unimplemented("method «node_name»::Server::«method» not implemented".to_string()))) })"_t,
        {{"method", method.method},
         {"capnp", iface.capnp},
         {"Name", method.name},
         {"param_tps", method.param_tps},
         {"result_tps", method.result_tps},
         {"node_name", iface.node_name}});
}

// Routes a call whose interface id is an ancestor's to that ancestor's dispatch_call_internal,
// handing over self.server. plain_hex supplies the digits after the literal "0x". dispatch_path is
// the branded ServerDispatch path that walk_superclasses builds.
std::string superclass_arm(uint64_t super_id, std::string_view dispatch_path) {
    return fill("0x«super_id» => «dispatch_path»::dispatch_call_internal(self.server, method_id, params, results),"_t,
                {{"super_id", plain_hex(super_id)}, {"dispatch_path", dispatch_path}});
}

// Consumes the lists, which are moved into the template. dispatch_call first matches interface_id:
// the interface's own TYPE_ID goes to dispatch_call_internal, which matches method_id against the
// dispatch arms. Ancestor ids go through the superclass arms. Any other id yields a failed promise
// with an unimplemented error. private_items ends up in the _private module, which holds TYPE_ID.
FormattedText server_items(const InterfaceTexts& iface, ServerLists lists) {
    const TypeParameterTexts& tp = iface.type_params;
    DispatcherImpls impls = dispatcher_impls(iface);
    // Only a generic interface carries the phantom field. For a plain one, that line of the struct
    // stays empty.
    FormattedText phantom_field = iface.generic ? line(tp.phantom_type) : FormattedText();
    return render(R"rs(
pub trait Server<«params»> «base_traits» «where» {
    «server_methods»
}
pub struct ServerDispatch<_T,«params»> {
    pub server: «capnp»::capability::Rc<_T>,
    «phantom_field»
}
impl <_S: Server«bracketed_params» + 'static, «params»> «capnp»::capability::FromServer<_S> for Client«bracketed_params» «where_static»  {
    type Dispatch = ServerDispatch<_S, «params»>;
    fn from_server(s: «capnp»::capability::Rc<_S>) -> ServerDispatch<_S, «params»> {
        ServerDispatch { server: s, «phantom_value» }
    }
}
«deref_impl»
    type Target = _T;
    fn deref(&self) -> &_T { &self.server}
}
«clone_impl»
    fn clone(&self) -> Self { Self { server: self.server.clone(), «phantom_value» } }
}
«server_impl»
    fn dispatch_call(self, interface_id: u64, method_id: u16, params: «capnp»::capability::Params<«capnp»::any_pointer::Owned>, results: «capnp»::capability::Results<«capnp»::any_pointer::Owned>) -> «capnp»::capability::DispatchCallResult {
        match interface_id {
            _private::TYPE_ID => Self::dispatch_call_internal(self.server, method_id, params, results),
            «superclass_arms»
            _ => { «capnp»::capability::DispatchCallResult::new(«capnp»::capability::Promise::err(«capnp»::Error::unimplemented("Method not implemented.".to_string())), false) }
        }
    }
    fn as_ptr(&self) -> usize { «capnp»::capability::Rc::as_ptr(&self.server) as usize }
}
«internal_impl»
    pub fn dispatch_call_internal(this: «capnp»::capability::Rc<_T>, method_id: u16, params: «capnp»::capability::Params<«capnp»::any_pointer::Owned>, results: «capnp»::capability::Results<«capnp»::any_pointer::Owned>) -> «capnp»::capability::DispatchCallResult {
        match method_id {
            «dispatch_arms»
            _ => { «capnp»::capability::DispatchCallResult::new(«capnp»::capability::Promise::err(«capnp»::Error::unimplemented("Method not implemented.".to_string())), false) }
        }
    }
}
pub(crate) mod _private {
    «private_items»
}
)rs"_t,
                  {{"params", tp.params},
                   {"base_traits", lists.base_traits},
                   {"where", tp.where},
                   {"server_methods", FormattedText(std::move(lists.server_methods))},
                   {"capnp", iface.capnp},
                   {"phantom_field", std::move(phantom_field)},
                   {"bracketed_params", iface.bracketed_params},
                   {"where_static", tp.where_static},
                   {"phantom_value", tp.phantom_value},
                   {"deref_impl", impls.deref},
                   {"clone_impl", impls.clone},
                   {"server_impl", impls.server},
                   {"superclass_arms", FormattedText(std::move(lists.superclass_arms))},
                   {"internal_impl", impls.internal},
                   {"dispatch_arms", FormattedText(std::move(lists.dispatch_arms))},
                   {"private_items", FormattedText(std::move(lists.private_items))}});
}

}  // namespace tolvane
