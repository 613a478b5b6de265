//! Servers in this process: a call reaches the server's method at once,
//! through its generated dispatcher, in the order calls are made. While a
//! call to a streaming method runs, later calls wait for it, so that a
//! stream's calls run one after another.

use core::any::Any;
use core::cell::{Cell, RefCell};
use std::collections::VecDeque;
use std::rc::Rc;

use super::{Call, CallOutcome, Cap, CapHook, CapState, DispatchCallResult, FromServer, LocalRequest, Params, Promise, RequestHook, Results, Server};
use crate::event_loop::{self, oneshot, Sender};
use crate::{Error, MessageSize};

/// A client of `server`: calls made through it run the server's methods.
/// The server is dropped with the last client (and the last call running).
///
/// ```ignore
/// let launcher: launcher::Client = capnp::capability::new_client(MyLauncher::default());
/// ```
pub fn new_client<C, S>(server: S) -> C
where
    C: FromServer<S>,
{
    new_client_from_rc(Rc::new(server))
}

/// A client of a server that is shared already.
pub fn new_client_from_rc<C, S>(server: Rc<S>) -> C
where
    C: FromServer<S>,
{
    let dispatch = C::from_server(server);
    C::new(CapHook::boxed(Rc::new(LocalServer { dispatch: Box::new(dispatch), waiting: RefCell::default(), streaming: Cell::new(false) })))
}

/// A generated dispatcher, callable through a reference.
trait Dispatch {
    fn dispatch(&self, call: Call) -> DispatchCallResult;
}

impl<D: Server + Clone> Dispatch for D {
    fn dispatch(&self, call: Call) -> DispatchCallResult {
        self.clone().dispatch_call(call.interface_id, call.method_id, Params::new(call.params), Results::new(call.results))
    }
}

pub(crate) struct LocalServer {
    dispatch: Box<dyn Dispatch>,
    /// Calls that came while a streaming call ran, in order, each with
    /// where its promise goes once it is delivered.
    waiting: RefCell<VecDeque<(Call, Sender<Promise<(), Error>>)>>,
    streaming: Cell<bool>,
}

impl LocalServer {
    fn deliver(self: Rc<Self>, call: Call) -> Promise<(), Error> {
        let DispatchCallResult { promise, is_streaming } = self.dispatch.dispatch(call);
        if !is_streaming {
            return promise;
        }
        self.streaming.set(true);
        let done = StreamingDone(self);
        Promise::from_future(async move {
            let result = promise.await;
            drop(done);
            result
        })
    }

    /// Delivers the calls that waited, in order, until one of them is a
    /// streaming call again.
    fn release(self: Rc<Self>) {
        while !self.streaming.get() {
            let next = self.waiting.borrow_mut().pop_front();
            let Some((call, sender)) = next else { break };
            if !sender.is_canceled() {
                let promise = self.clone().deliver(call);
                let _ = sender.send(promise);
            }
        }
    }
}

/// Ends a streaming call's hold on its server, when the call is done or
/// canceled. The calls that waited are delivered by a task of their own,
/// not from inside whatever drops this.
struct StreamingDone(Rc<LocalServer>);

impl Drop for StreamingDone {
    fn drop(&mut self) {
        self.0.streaming.set(false);
        let server = self.0.clone();
        event_loop::spawn(async move { server.release() });
    }
}

impl Cap for LocalServer {
    fn new_call(self: Rc<Self>, interface_id: u64, method_id: u16, size_hint: Option<MessageSize>) -> Box<dyn RequestHook> {
        LocalRequest::boxed(self, interface_id, method_id, size_hint)
    }

    fn call(self: Rc<Self>, call: Call) -> CallOutcome {
        let completion = if self.streaming.get() || !self.waiting.borrow().is_empty() {
            let (sender, receiver) = oneshot();
            self.waiting.borrow_mut().push_back((call, sender));
            Promise::from_future(async move {
                match receiver.await {
                    Ok(promise) => promise.await,
                    Err(_) => Err(Error::failed("the server was dropped before the call reached it".to_string())),
                }
            })
        } else {
            self.deliver(call)
        };
        CallOutcome { completion, pipeline: None }
    }

    fn state(&self) -> CapState {
        CapState::Settled
    }

    fn as_any(&self) -> &dyn Any {
        self
    }
}
