//! Capabilities: clients, servers, calls and promises.
//!
//! A server object that implements a generated `Server` trait becomes a
//! client with [`new_client`]; calls made through the client's generated
//! request methods reach the object's methods, in the order they were made,
//! as tasks of the thread's event loop (`crate::event_loop`). A client of
//! an object across a connection comes from `crate::rpc` and is used the
//! same way.
//!
//! Every client holds a `Box<dyn ClientHook>` whose object is one of this
//! runtime's capability objects ([`Cap`]): a local server, a promise that
//! queues calls until it resolves, a broken reference, or a peer's object.

mod broken;
mod call;
mod local;
mod queued;

use core::any::Any;
use core::future::Future;
use core::marker::PhantomData;
use core::pin::Pin;
use core::task::{Context, Poll};

pub use std::rc::Rc;

pub use crate::any_pointer::FromTypelessPipeline;
pub use crate::hooks::{ClientHook, FromClientHook, PipelineHook, PipelineOp};
pub use local::{new_client, new_client_from_rc};

pub(crate) use broken::broken;
pub(crate) use call::LocalRequest;
// What the RPC connection builds its calls and answers from.
#[cfg(feature = "rpc")]
pub(crate) use call::{CallState, CancelSignal, CapMessage, Dependent, LocalPipeline, LocalResponse, Outcome, ResultsRoot, ResultsSlot};
pub(crate) use queued::QueuedCap;

use crate::any_pointer;
use crate::traits::{Owned, Pipelined};
use crate::{Error, MessageSize, Result};

pub type DynClientHook = dyn ClientHook;

/// What a capability reference reaches. Every `ClientHook` this runtime
/// makes is a [`CapHook`] around one of these.
pub(crate) trait Cap: 'static {
    /// A request whose params the caller fills before sending it here.
    fn new_call(self: Rc<Self>, interface_id: u64, method_id: u16, size_hint: Option<MessageSize>) -> Box<dyn RequestHook>;
    /// Delivers a call whose params are built. The outcome's completion is
    /// ready once the results are filled in and `call.results` is dropped;
    /// dropping the completion before then cancels the call.
    fn call(self: Rc<Self>, call: Call) -> CallOutcome;
    /// What the reference is now (looking changes nothing).
    fn state(&self) -> CapState;
    /// For a promise not resolved yet: ready once it resolves.
    fn when_more_resolved(&self) -> Promise<(), Error> {
        Promise::ok(())
    }
    fn as_any(&self) -> &dyn Any;
}

/// A call as its target receives it.
pub(crate) struct Call {
    pub(crate) interface_id: u64,
    pub(crate) method_id: u16,
    pub(crate) params: Box<dyn ParamsHook>,
    pub(crate) results: Box<dyn ResultsHook>,
}

/// A delivered call: its completion, and, when the target can pipeline
/// calls on the results before they are there (a peer's object), how.
pub(crate) struct CallOutcome {
    pub(crate) completion: Promise<(), Error>,
    pub(crate) pipeline: Option<Box<dyn PipelineHook>>,
}

/// What a reference is at a moment.
pub(crate) enum CapState {
    /// An object calls reach as they are made.
    Settled,
    /// A promise not resolved yet (`when_more_resolved` waits for it).
    Unresolved,
    /// A promise resolved to another reference, which calls now go to.
    Resolved(Rc<dyn Cap>),
    /// Every call fails with this error.
    Broken(Error),
}

/// The `ClientHook` of every capability this runtime makes.
#[derive(Clone)]
pub(crate) struct CapHook(pub(crate) Rc<dyn Cap>);

impl ClientHook for CapHook {
    fn add_ref(&self) -> Box<dyn ClientHook> {
        Box::new(self.clone())
    }
    fn as_any(&self) -> &dyn Any {
        self
    }
}

impl CapHook {
    pub(crate) fn boxed(cap: Rc<dyn Cap>) -> Box<dyn ClientHook> {
        Box::new(CapHook(cap))
    }
}

/// The object behind a hook; a hook this runtime did not make is a broken
/// reference.
pub(crate) fn cap_of(hook: &dyn ClientHook) -> Rc<dyn Cap> {
    match hook.as_any().downcast_ref::<CapHook>() {
        Some(h) => h.0.clone(),
        None => broken(Error::failed("a capability that this runtime did not make cannot be called".to_string())),
    }
}

/// The reference a chain of resolved promises ends in (the reference itself
/// when it is not a resolved promise).
pub(crate) fn innermost(mut cap: Rc<dyn Cap>) -> Rc<dyn Cap> {
    // Resolutions form no cycle (`resolves_to` keeps promises from
    // resolving to themselves); a bound keeps a long chain from spinning.
    for _ in 0..1000 {
        match cap.state() {
            CapState::Resolved(next) => cap = next,
            _ => break,
        }
    }
    cap
}

/// Whether `cap`, or a promise it resolved to, is the object at `target`:
/// a promise resolved to it would resolve to itself, and calls on it would
/// never end.
pub(crate) fn resolves_to(cap: &Rc<dyn Cap>, target: *const ()) -> bool {
    let mut cap = cap.clone();
    for _ in 0..1000 {
        if Rc::as_ptr(&cap) as *const () == target {
            return true;
        }
        match cap.state() {
            CapState::Resolved(next) => cap = next,
            _ => return false,
        }
    }
    true
}

/// The error a promise resolved to itself (or to a chain of a thousand
/// promises) breaks with.
pub(crate) fn resolved_to_itself() -> Error {
    Error::failed("a promise of a capability resolved to itself".to_string())
}

/// A future that is ready once `cap`, and every promise it resolves to, has
/// resolved (with the error of a broken reference).
pub(crate) async fn when_settled(mut cap: Rc<dyn Cap>) -> Result<()> {
    loop {
        match cap.state() {
            CapState::Settled => return Ok(()),
            CapState::Broken(e) => return Err(e),
            CapState::Resolved(next) => cap = next,
            CapState::Unresolved => cap.when_more_resolved().await?,
        }
    }
}

/// An untyped capability reference; typed clients wrap one.
pub struct Client {
    pub hook: Box<dyn ClientHook>,
}

impl Client {
    pub fn new(hook: Box<dyn ClientHook>) -> Client {
        Client { hook }
    }

    // Unbounded: the request methods of a generic interface's client call
    // these in an impl that puts no bound on the interface's parameters.
    pub fn new_call<Params, Results>(&self, interface_id: u64, method_id: u16, size_hint: Option<MessageSize>) -> Request<Params, Results> {
        Request::new(cap_of(&*self.hook).new_call(interface_id, method_id, size_hint))
    }

    pub fn new_streaming_call<Params>(&self, interface_id: u64, method_id: u16, size_hint: Option<MessageSize>) -> StreamingRequest<Params> {
        StreamingRequest { hook: cap_of(&*self.hook).new_call(interface_id, method_id, size_hint), marker: PhantomData }
    }

    /// Ready once the reference no longer is a promise: it, and every
    /// promise it resolved to, resolved; an error when it turned out broken.
    pub fn when_resolved(&self) -> Promise<(), Error> {
        Promise::from_future(when_settled(cap_of(&*self.hook)))
    }
}

impl Clone for Client {
    fn clone(&self) -> Client {
        Client { hook: self.hook.add_ref() }
    }
}

impl FromClientHook for Client {
    fn new(hook: Box<dyn ClientHook>) -> Client {
        Client { hook }
    }
    fn into_client_hook(self) -> Box<dyn ClientHook> {
        self.hook
    }
    fn as_client_hook(&self) -> &dyn ClientHook {
        &*self.hook
    }
}

/// A client type that can be made from a local server implementation `S`.
pub trait FromServer<S>: FromClientHook {
    type Dispatch: Server + Clone + 'static + core::ops::Deref<Target = S>;
    fn from_server(s: Rc<S>) -> Self::Dispatch;
}

/// A local object that receives calls.
pub trait Server {
    fn dispatch_call(self, interface_id: u64, method_id: u16, params: Params<any_pointer::Owned>, results: Results<any_pointer::Owned>) -> DispatchCallResult;
    fn as_ptr(&self) -> usize;
}

/// What a server's dispatch gives back: the call's promise, and whether the
/// call was a streaming one.
pub struct DispatchCallResult {
    pub promise: Promise<(), Error>,
    pub is_streaming: bool,
}

impl DispatchCallResult {
    pub fn new(promise: Promise<(), Error>, is_streaming: bool) -> Self {
        Self { promise, is_streaming }
    }
}

/// Where a call's params are, for the server that reads them.
pub trait ParamsHook {
    fn get(&self) -> Result<any_pointer::Reader<'_>>;
}

/// Where a call's results go, for the server that fills them in.
pub trait ResultsHook {
    fn get(&mut self) -> Result<any_pointer::Builder<'_>>;
}

/// A call being prepared: its params, and how it is sent.
pub trait RequestHook {
    fn get(&mut self) -> any_pointer::Builder<'_>;
    fn send(self: Box<Self>) -> RemotePromise<any_pointer::Owned>;
    /// Sends a call to a streaming method: the promise is ready when the
    /// target can take the next call of the stream.
    fn send_streaming(self: Box<Self>) -> Promise<(), Error>;
}

/// The results of a call, as the caller reads them.
pub trait ResponseHook {
    fn get(&self) -> Result<any_pointer::Reader<'_>>;
}

/// The parameters of a call, as a server receives them.
pub struct Params<T> {
    pub hook: Box<dyn ParamsHook>,
    marker: PhantomData<T>,
}

impl<T> Params<T> {
    pub(crate) fn new(hook: Box<dyn ParamsHook>) -> Params<T> {
        Params { hook, marker: PhantomData }
    }
}

impl<T: Owned> Params<T> {
    pub fn get(&self) -> Result<T::Reader<'_>> {
        self.hook.get()?.get_as()
    }
}

/// The results of a call, as a server fills them in.
pub struct Results<T> {
    pub hook: Box<dyn ResultsHook>,
    marker: PhantomData<T>,
}

impl<T> Results<T> {
    pub(crate) fn new(hook: Box<dyn ResultsHook>) -> Results<T> {
        Results { hook, marker: PhantomData }
    }
}

impl<T: Owned> Results<T> {
    pub fn get(&mut self) -> T::Builder<'_> {
        // The results of a call are a message of this runtime's own, whose
        // root is empty or holds what this method put there.
        self.hook.get().and_then(|root| root.get_as()).expect("the results of a call hold a value of the method's results type")
    }
    pub fn set(&mut self, other: T::Reader<'_>) -> Result<()> {
        self.hook.get()?.set_as::<T, _>(other)
    }
}

/// A call being prepared by a client.
pub struct Request<Params, Results> {
    pub hook: Box<dyn RequestHook>,
    marker: PhantomData<(Params, Results)>,
}

impl<Params, Results> Request<Params, Results> {
    pub(crate) fn new(hook: Box<dyn RequestHook>) -> Request<Params, Results> {
        Request { hook, marker: PhantomData }
    }
}

impl<Params, Results> Request<Params, Results>
where
    Params: Owned,
{
    pub fn get(&mut self) -> Params::Builder<'_> {
        // A new request's params are an empty pointer of a message of this
        // runtime's own, which any builder type reads as a new value.
        self.hook.get().get_as().expect("the params of a new request hold a value of the method's params type")
    }
}

impl<Params, Results> Request<Params, Results>
where
    Results: Pipelined + Owned + 'static,
    <Results as Pipelined>::Pipeline: FromTypelessPipeline,
{
    pub fn send(self) -> RemotePromise<Results> {
        let RemotePromise { promise, pipeline } = self.hook.send();
        RemotePromise {
            promise: Promise::from_future(async move {
                let response = promise.await?;
                Ok(Response { marker: PhantomData, hook: response.hook })
            }),
            pipeline: FromTypelessPipeline::new(pipeline),
        }
    }
}

/// The answer of a call together with a pipeline on its results.
pub struct RemotePromise<Results>
where
    Results: Pipelined + Owned + 'static,
{
    pub promise: Promise<Response<Results>, Error>,
    pub pipeline: Results::Pipeline,
}

/// The results of a call, as a client receives them.
pub struct Response<Results> {
    marker: PhantomData<Results>,
    pub hook: Box<dyn ResponseHook>,
}

impl<Results> Response<Results> {
    pub(crate) fn new(hook: Box<dyn ResponseHook>) -> Response<Results> {
        Response { marker: PhantomData, hook }
    }
}

impl<Results: Owned> Response<Results> {
    pub fn get(&self) -> Result<Results::Reader<'_>> {
        self.hook.get()?.get_as()
    }
}

/// A streaming call being prepared by a client.
pub struct StreamingRequest<Params> {
    pub hook: Box<dyn RequestHook>,
    marker: PhantomData<Params>,
}

impl<Params: Owned> StreamingRequest<Params> {
    pub fn get(&mut self) -> Params::Builder<'_> {
        self.hook.get().get_as().expect("the params of a new request hold a value of the method's params type")
    }
    /// Sends the call. The promise is ready when the stream can take the
    /// next call (at once while few calls of the stream are in flight), and
    /// fails when this call or an earlier one of the stream failed.
    pub fn send(self) -> Promise<(), Error> {
        self.hook.send_streaming()
    }
}

enum PromiseInner<T, E> {
    Ready(Option<core::result::Result<T, E>>),
    Future(Pin<Box<dyn Future<Output = core::result::Result<T, E>> + 'static>>),
}

/// A value or error that will be there later.
#[must_use = "futures do nothing unless polled"]
pub struct Promise<T, E> {
    inner: PromiseInner<T, E>,
}

// A promise never pins what it holds in place: a value waiting to be taken
// is moved out, and a future is pinned in its own box.
impl<T, E> Unpin for Promise<T, E> {}

impl<T, E> Promise<T, E> {
    pub fn ok(value: T) -> Promise<T, E> {
        Promise { inner: PromiseInner::Ready(Some(Ok(value))) }
    }
    pub fn err(error: E) -> Promise<T, E> {
        Promise { inner: PromiseInner::Ready(Some(Err(error))) }
    }
    pub fn from_future<F>(f: F) -> Promise<T, E>
    where
        F: Future<Output = core::result::Result<T, E>> + 'static,
    {
        Promise { inner: PromiseInner::Future(Box::pin(f)) }
    }
}

impl<T, E> Future for Promise<T, E> {
    type Output = core::result::Result<T, E>;
    fn poll(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<Self::Output> {
        match &mut self.get_mut().inner {
            PromiseInner::Ready(value) => Poll::Ready(value.take().expect("a promise polled after it was ready")),
            PromiseInner::Future(f) => f.as_mut().poll(cx),
        }
    }
}
