//! The handles through which messages hold capabilities, below the data
//! layer: a message's cap table stores `Box<dyn ClientHook>`s and a promised
//! result hands out capabilities through a `PipelineHook`.
//!
//! Nothing here knows how a call is made. The layers above (`capability`
//! for objects in this process, `rpc` for objects across a connection) give
//! the hooks their bodies and reach their own objects again through
//! `ClientHook::as_any`. `capability` re-exports these names, where
//! generated code finds them.

use core::any::Any;

/// A reference to a capability, as a message's cap table holds it.
pub trait ClientHook {
    /// Another reference to the same capability.
    fn add_ref(&self) -> Box<dyn ClientHook>;
    /// The object behind the reference, for the layer that made it.
    fn as_any(&self) -> &dyn Any;
}

/// A typed client made from, and turned back into, a capability reference.
pub trait FromClientHook {
    fn new(hook: Box<dyn ClientHook>) -> Self;
    fn into_client_hook(self) -> Box<dyn ClientHook>;
    fn as_client_hook(&self) -> &dyn ClientHook;
    /// The same capability as a client of another interface (a superclass's,
    /// or any other: a call the object does not implement fails).
    fn cast_to<T: FromClientHook + Sized>(self) -> T
    where
        Self: Sized,
    {
        FromClientHook::new(self.into_client_hook())
    }
}

/// The results a call will have, for capabilities in them that calls can be
/// made on before the call returns.
pub trait PipelineHook {
    fn add_ref(&self) -> Box<dyn PipelineHook>;
    /// The capability the pointer that `ops` lead to will hold.
    fn get_pipelined_cap(&self, ops: &[PipelineOp]) -> Box<dyn ClientHook>;
}

/// A step from a struct to one of its pointers.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum PipelineOp {
    Noop,
    GetPointerField(u16),
}
