//! The capability objects of a connection: the peer's objects it imported,
//! promises of capabilities in the results of questions it asked, promises
//! the peer will resolve, and the requests, params, results and responses
//! of the calls that cross it.

use core::any::Any;
use core::cell::{Cell, RefCell};
use core::future::poll_fn;
use core::task::{Poll, Waker};
use std::rc::{Rc, Weak};

use super::connection::Conn;
use super::rpc_capnp::{message, payload, return_};
use crate::any_pointer;
use crate::capability::{
    broken, innermost, resolved_to_itself, resolves_to, Call, CallOutcome, Dependent, Outcome, Cap, CapHook, CapMessage, CapState, LocalResponse, ParamsHook, Promise, QueuedCap,
    RemotePromise, RequestHook, ResponseHook, ResultsHook, ResultsRoot, ResultsSlot,
};
use crate::event_loop::{self, oneshot, Sender};
use crate::hooks::{ClientHook, PipelineHook, PipelineOp};
use crate::message::ReaderOptions;
use crate::private::layout::{CapTable, Caps, PointerReader};
use crate::serialize::OwnedSegments;
use crate::{Error, MessageSize, Result};

/// A message read from the peer.
pub(crate) type Incoming = crate::message::Reader<OwnedSegments>;

/// Where a call goes on the peer's side.
#[derive(Clone)]
pub(crate) enum Target {
    /// An object the peer exported.
    Import(Rc<ImportCap>),
    /// A capability in the results of a question not yet returned.
    Answer(Rc<QuestionRef>, Vec<PipelineOp>),
}

impl Target {
    pub(crate) fn conn(&self) -> &Weak<Conn> {
        match self {
            Target::Import(import) => &import.conn,
            Target::Answer(question, _) => &question.conn,
        }
    }
}

/// A capability the peer exported (hosts, or will resolve when it is a
/// promise). Dropping the last reference releases it.
pub(crate) struct ImportCap {
    pub(crate) conn: Weak<Conn>,
    pub(crate) id: u32,
    /// The calls of a stream on this capability that are in flight.
    pub(crate) stream: Rc<StreamWindow>,
}

impl Drop for ImportCap {
    fn drop(&mut self) {
        if let Some(conn) = self.conn.upgrade() {
            conn.defer_release(self.id);
        }
    }
}

impl Cap for ImportCap {
    fn new_call(self: Rc<Self>, interface_id: u64, method_id: u16, size_hint: Option<MessageSize>) -> Box<dyn RequestHook> {
        let window = self.stream.clone();
        RpcRequest::boxed(Target::Import(self), interface_id, method_id, size_hint, Some(window))
    }
    fn call(self: Rc<Self>, call: Call) -> CallOutcome {
        forward(self, call)
    }
    fn state(&self) -> CapState {
        CapState::Settled
    }
    fn as_any(&self) -> &dyn Any {
        self
    }
}

/// A capability in the results of a question the peer has not answered:
/// calls on it travel to the peer with the question, as a promised answer.
pub(crate) struct PipelineCap {
    pub(crate) question: Rc<QuestionRef>,
    pub(crate) ops: Vec<PipelineOp>,
}

impl Cap for PipelineCap {
    fn new_call(self: Rc<Self>, interface_id: u64, method_id: u16, size_hint: Option<MessageSize>) -> Box<dyn RequestHook> {
        RpcRequest::boxed(Target::Answer(self.question.clone(), self.ops.clone()), interface_id, method_id, size_hint, None)
    }
    fn call(self: Rc<Self>, call: Call) -> CallOutcome {
        forward(self, call)
    }
    fn state(&self) -> CapState {
        CapState::Settled
    }
    fn as_any(&self) -> &dyn Any {
        self
    }
}

/// Sends a call whose params are built already: they are copied into a
/// request of `target`'s, and the response into the call's results.
fn forward(target: Rc<dyn Cap>, call: Call) -> CallOutcome {
    let Call { interface_id, method_id, params, mut results } = call;
    let mut request = target.new_call(interface_id, method_id, None);
    let copied = params.get().and_then(|p| request.get().set_as::<any_pointer::Owned, _>(p));
    drop(params);
    if let Err(e) = copied {
        return CallOutcome { completion: Promise::err(e), pipeline: None };
    }
    let RemotePromise { promise, pipeline } = request.send();
    let completion = Promise::from_future(async move {
        let response = promise.await?;
        results.get()?.set_as::<any_pointer::Owned, _>(response.hook.get()?)?;
        drop(results);
        Ok(())
    });
    CallOutcome { completion, pipeline: Some(Box::new(TypelessPipeline(pipeline))) }
}

/// An untyped pipeline as a hook.
struct TypelessPipeline(any_pointer::Pipeline);

impl PipelineHook for TypelessPipeline {
    fn add_ref(&self) -> Box<dyn PipelineHook> {
        Box::new(TypelessPipeline(self.0.noop()))
    }
    fn get_pipelined_cap(&self, ops: &[PipelineOp]) -> Box<dyn ClientHook> {
        let mut pipeline = self.0.noop();
        for op in ops {
            if let PipelineOp::GetPointerField(i) = *op {
                pipeline = pipeline.get_pointer_field(i);
            }
        }
        pipeline.as_cap()
    }
}

/// A capability the peer will tell about later: an import the peer
/// exported as a promise (it sends a Resolve), or a capability in the
/// results of a question (the Return tells). Calls go to the peer until
/// then. When it resolves to an object that does not live behind the peer
/// and calls went through the promise, later calls wait for an embargo to
/// lift, so that they arrive after those that went the long way.
pub(crate) struct PromiseCap {
    pub(crate) conn: Weak<Conn>,
    target: RefCell<Rc<dyn Cap>>,
    resolved: Cell<bool>,
    received_call: Cell<bool>,
    watchers: RefCell<Vec<Sender<()>>>,
    /// Keeps what will resolve the promise alive until it has (the
    /// question whose Return tells).
    source: RefCell<Option<Rc<dyn Any>>>,
}

impl PromiseCap {
    pub(crate) fn new(conn: Weak<Conn>, target: Rc<dyn Cap>, source: Option<Rc<dyn Any>>) -> Rc<PromiseCap> {
        Rc::new(PromiseCap {
            conn,
            target: RefCell::new(target),
            resolved: Cell::new(false),
            received_call: Cell::new(false),
            watchers: RefCell::default(),
            source: RefCell::new(source),
        })
    }

    pub(crate) fn is_resolved(&self) -> bool {
        self.resolved.get()
    }

    /// What calls go to now.
    pub(crate) fn target(&self) -> Rc<dyn Cap> {
        self.target.borrow().clone()
    }

    pub(crate) fn resolve(&self, replacement: Rc<dyn Cap>) {
        if self.resolved.get() {
            return;
        }
        let mut replacement = if resolves_to(&replacement, self as *const Self as *const ()) { broken(resolved_to_itself()) } else { replacement };
        if self.received_call.get() {
            if let Some(conn) = self.conn.upgrade() {
                let old = self.target();
                if !conn.is_remote(&replacement) && !matches!(replacement.state(), CapState::Broken(_)) {
                    replacement = conn.embargo(&old, replacement);
                }
            }
        }
        let old = self.target.replace(replacement);
        self.resolved.set(true);
        let source = self.source.borrow_mut().take();
        let watchers = core::mem::take(&mut *self.watchers.borrow_mut());
        for watcher in watchers {
            let _ = watcher.send(());
        }
        drop(old);
        drop(source);
    }
}

impl Cap for PromiseCap {
    fn new_call(self: Rc<Self>, interface_id: u64, method_id: u16, size_hint: Option<MessageSize>) -> Box<dyn RequestHook> {
        if !self.resolved.get() {
            self.received_call.set(true);
        }
        innermost(self.target()).new_call(interface_id, method_id, size_hint)
    }
    fn call(self: Rc<Self>, call: Call) -> CallOutcome {
        if !self.resolved.get() {
            self.received_call.set(true);
        }
        innermost(self.target()).call(call)
    }
    fn state(&self) -> CapState {
        if self.resolved.get() {
            CapState::Resolved(self.target())
        } else {
            CapState::Unresolved
        }
    }
    fn when_more_resolved(&self) -> Promise<(), Error> {
        if self.resolved.get() {
            return Promise::ok(());
        }
        let (sender, receiver) = oneshot();
        self.watchers.borrow_mut().push(sender);
        Promise::from_future(async move {
            receiver.await.map_err(|_| Error::disconnected("the promise was dropped with its connection".to_string()))
        })
    }
    fn as_any(&self) -> &dyn Any {
        self
    }
}

/// The question a request asked, while anything local refers to it (its
/// response, its pipeline, capabilities pipelined on it). When nothing
/// does, the connection sends the Finish.
pub(crate) struct QuestionRef {
    pub(crate) conn: Weak<Conn>,
    pub(crate) id: u32,
}

impl Drop for QuestionRef {
    fn drop(&mut self) {
        if let Some(conn) = self.conn.upgrade() {
            conn.defer_finish(self.id);
        }
    }
}

/// A question as its response and its pipeline see it.
pub(crate) struct QuestionState {
    pub(crate) question: Rc<QuestionRef>,
    outcome: Outcome,
}

impl QuestionState {
    pub(crate) fn new(question: Rc<QuestionRef>) -> Rc<QuestionState> {
        Rc::new(QuestionState { question, outcome: Outcome::new() })
    }

    /// The question's Return (or the end of the connection) arrived.
    pub(crate) fn returned(&self, result: Result<Rc<dyn ResultsRoot>>) {
        self.outcome.finish(result)
    }

    pub(crate) async fn response(self: Rc<Self>) -> Result<Rc<dyn ResultsRoot>> {
        poll_fn(|cx| self.outcome.poll_done(cx)).await
    }

    /// The capability at `ops` in the results: until they are there, a
    /// promise whose calls travel to the peer with the question.
    pub(crate) fn pipelined_cap(self: &Rc<Self>, ops: &[PipelineOp]) -> Rc<dyn Cap> {
        self.outcome.pipelined_cap(ops, || {
            let pipelined = Rc::new(PipelineCap { question: self.question.clone(), ops: ops.to_vec() });
            PromiseCap::new(self.question.conn.clone(), pipelined, Some(self.clone()))
        })
    }
}

impl Dependent for PromiseCap {
    fn resolve(&self, cap: Rc<dyn Cap>) {
        PromiseCap::resolve(self, cap)
    }
}

/// The pipeline of a question.
pub(crate) struct RpcPipeline(pub(crate) Rc<QuestionState>);

impl PipelineHook for RpcPipeline {
    fn add_ref(&self) -> Box<dyn PipelineHook> {
        Box::new(RpcPipeline(self.0.clone()))
    }
    fn get_pipelined_cap(&self, ops: &[PipelineOp]) -> Box<dyn ClientHook> {
        CapHook::boxed(self.0.pipelined_cap(ops))
    }
}

/// How many bytes of a stream's calls may be in flight before `send`
/// waits for some of them to return.
const STREAM_WINDOW_BYTES: usize = 64 * 1024;

/// The calls of a stream in flight on one capability, and the first error
/// one of them returned.
#[derive(Default)]
pub(crate) struct StreamWindow {
    in_flight: Cell<usize>,
    error: RefCell<Option<Error>>,
    waiters: RefCell<Vec<Waker>>,
}

impl StreamWindow {
    fn returned(&self, bytes: usize, result: Result<()>) {
        self.in_flight.set(self.in_flight.get().saturating_sub(bytes));
        if let Err(e) = result {
            self.error.borrow_mut().get_or_insert(e);
        }
        for waker in core::mem::take(&mut *self.waiters.borrow_mut()) {
            waker.wake();
        }
    }

    /// Ready once the stream may take another call, or with the error an
    /// earlier call of it returned.
    async fn room(self: Rc<Self>) -> Result<()> {
        poll_fn(|cx| {
            if let Some(e) = &*self.error.borrow() {
                return Poll::Ready(Err(e.clone()));
            }
            if self.in_flight.get() < STREAM_WINDOW_BYTES {
                return Poll::Ready(Ok(()));
            }
            self.waiters.borrow_mut().push(cx.waker().clone());
            Poll::Pending
        })
        .await
    }
}

/// A call to the peer being prepared: a Message holding a Call whose params
/// content the caller fills.
pub(crate) struct RpcRequest {
    pub(crate) target: Target,
    pub(crate) message: Box<CapMessage>,
    window: Option<Rc<StreamWindow>>,
}

impl RpcRequest {
    fn boxed(target: Target, interface_id: u64, method_id: u16, size_hint: Option<MessageSize>, window: Option<Rc<StreamWindow>>) -> Box<dyn RequestHook> {
        let size_hint = size_hint.map(|s| MessageSize { word_count: s.word_count + 16, cap_count: s.cap_count });
        let mut message = CapMessage::new(size_hint);
        {
            let mut call = message.root().init_as::<message::Builder<'_>>().init_call();
            call.set_interface_id(interface_id);
            call.set_method_id(method_id);
            call.reborrow().init_target();
            call.init_params();
        }
        Box::new(RpcRequest { target, message, window })
    }

    pub(crate) fn params(&mut self) -> any_pointer::Builder<'_> {
        let root = self.message.root().get_as::<message::Builder<'_>>().expect("a request holds a message");
        match root.which() {
            Ok(message::Which::Call(Ok(call))) => call.get_params().expect("a request holds its params").get_content(),
            _ => unreachable!("a request's message is a call"),
        }
    }

    fn send_question(self: Box<Self>) -> Rc<QuestionState> {
        match self.target.conn().upgrade() {
            Some(conn) => conn.send_call(*self),
            None => {
                let state = QuestionState::new(Rc::new(QuestionRef { conn: Weak::new(), id: 0 }));
                state.returned(Err(Error::disconnected("the connection is gone".to_string())));
                state
            }
        }
    }
}

impl RequestHook for RpcRequest {
    fn get(&mut self) -> any_pointer::Builder<'_> {
        self.params()
    }

    fn send(self: Box<Self>) -> RemotePromise<any_pointer::Owned> {
        let state = self.send_question();
        let pipeline = any_pointer::Pipeline::new(Box::new(RpcPipeline(state.clone())));
        let promise = Promise::from_future(async move {
            let results = state.response().await?;
            Ok(crate::capability::Response::new(Box::new(LocalResponse(results))))
        });
        RemotePromise { promise, pipeline }
    }

    fn send_streaming(self: Box<Self>) -> Promise<(), Error> {
        let Some(window) = self.window.clone() else {
            let state = self.send_question();
            return Promise::from_future(async move { state.response().await.map(|_| ()) });
        };
        if let Some(e) = &*window.error.borrow() {
            return Promise::err(e.clone());
        }
        let bytes = self.message.size_in_bytes();
        let state = self.send_question();
        window.in_flight.set(window.in_flight.get() + bytes);
        let returned = window.clone();
        event_loop::spawn(async move {
            let result = state.response().await.map(|_| ());
            returned.returned(bytes, result);
        });
        Promise::from_future(window.room())
    }
}

/// The root Message of a message read from the peer, which its handler has
/// checked to be of the kind it expects.
fn root_of<'a>(message: &'a Incoming, caps: &'a CapTable) -> Result<message::Reader<'a>> {
    any_pointer::Reader::new(message.root(Caps::Read(caps))?).get_as()
}

/// The params of a call the peer made.
pub(crate) struct RpcParams {
    pub(crate) message: Rc<Incoming>,
    pub(crate) caps: CapTable,
}

impl ParamsHook for RpcParams {
    fn get(&self) -> Result<any_pointer::Reader<'_>> {
        match root_of(&self.message, &self.caps)?.which()? {
            message::Which::Call(call) => Ok(call?.get_params()?.get_content()),
            _ => Err(Error::failed("the params of a call are in a message that is not a call".to_string())),
        }
    }
}

/// The results of a call the peer made: the content of the Return message
/// that will carry them. The message goes to the slot when the results are
/// dropped.
pub(crate) struct RpcResults {
    message: Option<Box<CapMessage>>,
    slot: ResultsSlot,
}

impl RpcResults {
    pub(crate) fn new(answer_id: u32, slot: ResultsSlot) -> RpcResults {
        RpcResults { message: Some(return_message(answer_id, None)), slot }
    }
}

/// A Message holding a Return of results for `answer_id`, content empty.
/// Words of results it is made for; `None` for any.
pub(crate) fn return_message(answer_id: u32, size_hint: Option<MessageSize>) -> Box<CapMessage> {
    let mut message = CapMessage::new(size_hint);
    {
        let mut ret = message.root().init_as::<message::Builder<'_>>().init_return();
        ret.set_answer_id(answer_id);
        ret.set_release_param_caps(false);
        ret.init_results();
    }
    message
}

/// The payload of a Return of results built by `return_message`.
pub(crate) fn return_payload(message: &mut CapMessage) -> payload::Builder<'_> {
    let root = message.root().get_as::<message::Builder<'_>>().expect("a return holds a message");
    match root.which() {
        Ok(message::Which::Return(Ok(ret))) => match ret.which() {
            Ok(return_::Which::Results(Ok(payload))) => payload,
            _ => unreachable!("a return of results holds its payload"),
        },
        _ => unreachable!("a return's message is a return"),
    }
}

impl ResultsHook for RpcResults {
    fn get(&mut self) -> Result<any_pointer::Builder<'_>> {
        let message = self.message.get_or_insert_with(|| return_message(0, None));
        Ok(return_payload(message).get_content())
    }
}

impl Drop for RpcResults {
    fn drop(&mut self) {
        self.slot.set(self.message.take());
    }
}

/// The results of a call the peer made, once returned: kept for the calls
/// the peer pipelines on them until it sends the Finish.
pub(crate) struct ReturnedResults(pub(crate) Box<CapMessage>);

impl ResultsRoot for ReturnedResults {
    fn content(&self) -> any_pointer::Reader<'_> {
        let content = self.0.root_reader().get_as::<message::Reader<'_>>().and_then(|root| match root.which()? {
            message::Which::Return(ret) => match ret?.which()? {
                return_::Which::Results(payload) => Ok(payload?.get_content()),
                _ => Err(Error::failed("not a return of results".to_string())),
            },
            _ => Err(Error::failed("not a return".to_string())),
        });
        content.unwrap_or_else(|_| any_pointer::Reader::new(PointerReader::new_default()))
    }
}

/// The results of a question, as the Return brought them.
pub(crate) struct RpcResponse {
    pub(crate) message: Rc<Incoming>,
    pub(crate) caps: CapTable,
    /// Keeps the question asked while its results are read.
    pub(crate) question: Option<Rc<QuestionRef>>,
}

impl ResultsRoot for RpcResponse {
    fn content(&self) -> any_pointer::Reader<'_> {
        let content = root_of(&self.message, &self.caps).and_then(|root| match root.which()? {
            message::Which::Return(ret) => match ret?.which()? {
                return_::Which::Results(payload) => Ok(payload?.get_content()),
                _ => Err(Error::failed("not a return of results".to_string())),
            },
            _ => Err(Error::failed("not a return".to_string())),
        });
        content.unwrap_or_else(|_| any_pointer::Reader::new(PointerReader::new_default()))
    }
}

impl ResponseHook for RpcResponse {
    fn get(&self) -> Result<any_pointer::Reader<'_>> {
        Ok(self.content())
    }
}

/// The reference a capability of a resolved promise chain ends in, and
/// whether it belongs to `conn` (an import or a promised answer of it),
/// with the target a message to it names.
pub(crate) fn remote_target(conn: &Weak<Conn>, cap: &Rc<dyn Cap>) -> Option<Target> {
    let cap = innermost(cap.clone());
    let any = cap.as_any();
    if let Some(import) = any.downcast_ref::<ImportCap>() {
        if Weak::ptr_eq(&import.conn, conn) {
            // Another Rc to the same import: the one in the table.
            return conn.upgrade().and_then(|c| c.import_cap(import.id)).map(Target::Import);
        }
    } else if let Some(pipelined) = any.downcast_ref::<PipelineCap>() {
        if Weak::ptr_eq(&pipelined.question.conn, conn) {
            return Some(Target::Answer(pipelined.question.clone(), pipelined.ops.clone()));
        }
    } else if let Some(promise) = any.downcast_ref::<PromiseCap>() {
        if Weak::ptr_eq(&promise.conn, conn) && !promise.is_resolved() {
            return remote_target(conn, &promise.target());
        }
    }
    None
}

/// A broken capability as a boxed hook.
pub(crate) fn broken_hook(error: Error) -> Box<dyn ClientHook> {
    CapHook::boxed(broken(error))
}

/// Options for reading the peer's messages.
pub(crate) fn reader_options(limit_words: usize) -> ReaderOptions {
    ReaderOptions { traversal_limit_in_words: Some(limit_words), nesting_limit: 64 }
}

/// A local promise whose calls wait for an embargo to lift.
pub(crate) fn embargo_queue() -> Rc<QueuedCap> {
    QueuedCap::new(None)
}
