//! Capabilities: clients, servers, calls and promises.

use core::future::Future;
use core::marker::PhantomData;
use core::pin::Pin;
use core::task::{Context, Poll};

pub use std::rc::Rc;

pub use crate::any_pointer::FromTypelessPipeline;
pub use crate::hooks::{ClientHook, FromClientHook, PipelineHook, PipelineOp};

use crate::any_pointer;
use crate::traits::{Owned, Pipelined};
use crate::{Error, MessageSize, Result};

pub type DynClientHook = dyn ClientHook;

pub trait ParamsHook {
    fn get(&self) -> Result<any_pointer::Reader<'_>>;
}

pub trait ResultsHook {
    fn get(&mut self) -> Result<any_pointer::Builder<'_>>;
}

pub trait RequestHook {
    fn get(&mut self) -> any_pointer::Builder<'_>;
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
        unimplemented!()
    }

    pub fn new_streaming_call<Params>(&self, interface_id: u64, method_id: u16, size_hint: Option<MessageSize>) -> StreamingRequest<Params> {
        unimplemented!()
    }

    pub fn when_resolved(&self) -> Promise<(), Error> {
        unimplemented!()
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

/// The parameters of a call, as a server receives them.
pub struct Params<T> {
    pub hook: Box<dyn ParamsHook>,
    marker: PhantomData<T>,
}

impl<T: Owned> Params<T> {
    pub fn get(&self) -> Result<T::Reader<'_>> {
        unimplemented!()
    }
}

/// The results of a call, as a server fills them in.
pub struct Results<T> {
    pub hook: Box<dyn ResultsHook>,
    marker: PhantomData<T>,
}

impl<T: Owned> Results<T> {
    pub fn get(&mut self) -> T::Builder<'_> {
        unimplemented!()
    }
    pub fn set(&mut self, other: T::Reader<'_>) -> Result<()> {
        unimplemented!()
    }
}

/// A call being prepared by a client.
pub struct Request<Params, Results> {
    pub hook: Box<dyn RequestHook>,
    marker: PhantomData<(Params, Results)>,
}

impl<Params, Results> Request<Params, Results>
where
    Params: Owned,
{
    pub fn get(&mut self) -> Params::Builder<'_> {
        unimplemented!()
    }
}

impl<Params, Results> Request<Params, Results>
where
    Results: Pipelined + Owned + 'static,
    <Results as Pipelined>::Pipeline: FromTypelessPipeline,
{
    pub fn send(self) -> RemotePromise<Results> {
        unimplemented!()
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

pub trait ResponseHook {
    fn get(&self) -> Result<any_pointer::Reader<'_>>;
}

impl<Results: Owned> Response<Results> {
    pub fn get(&self) -> Result<Results::Reader<'_>> {
        unimplemented!()
    }
}

/// A streaming call being prepared by a client.
pub struct StreamingRequest<Params> {
    pub hook: Box<dyn RequestHook>,
    marker: PhantomData<Params>,
}

impl<Params: Owned> StreamingRequest<Params> {
    pub fn get(&mut self) -> Params::Builder<'_> {
        unimplemented!()
    }
    pub fn send(self) -> Promise<(), Error> {
        unimplemented!()
    }
}

/// A value or error that will be there later.
#[must_use = "futures do nothing unless polled"]
pub struct Promise<T, E> {
    inner: Option<Pin<Box<dyn Future<Output = core::result::Result<T, E>> + 'static>>>,
}

impl<T, E> Promise<T, E> {
    pub fn ok(value: T) -> Promise<T, E> {
        unimplemented!()
    }
    pub fn err(error: E) -> Promise<T, E> {
        unimplemented!()
    }
    pub fn from_future<F>(f: F) -> Promise<T, E>
    where
        F: Future<Output = core::result::Result<T, E>> + 'static,
    {
        unimplemented!()
    }
}

impl<T, E> Future for Promise<T, E> {
    type Output = core::result::Result<T, E>;
    fn poll(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<Self::Output> {
        unimplemented!()
    }
}
