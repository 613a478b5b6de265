//! Calls made in this process: the messages of their params and results,
//! the request a client fills and sends, and the state of a sent call that
//! its response and the calls pipelined on its results wait for.

use core::cell::{Cell, RefCell};
use core::future::{poll_fn, Future};
use core::pin::Pin;
use core::task::{Context, Poll, Waker};
use std::rc::{Rc, Weak};

use super::{cap_of, Call, CallOutcome, Cap, CapHook, ParamsHook, Promise, QueuedCap, RemotePromise, RequestHook, Response, ResponseHook, ResultsHook};
use crate::any_pointer;
use crate::event_loop;
use crate::hooks::{PipelineHook, PipelineOp};
use crate::message::{self, HeapAllocator};
use crate::private::layout::CapTable;
use crate::{Error, MessageSize, Result};

/// A message with the capability table its capability pointers index.
pub(crate) struct CapMessage {
    message: message::Builder,
    caps: CapTable,
}

impl CapMessage {
    pub(crate) fn new(size_hint: Option<MessageSize>) -> Box<CapMessage> {
        let words = size_hint.map_or(message::SUGGESTED_FIRST_SEGMENT_WORDS, |s| (s.word_count + 1).min(1 << 16) as u32);
        Box::new(CapMessage { message: message::Builder::new(HeapAllocator::new().first_segment_words(words)), caps: CapTable::new() })
    }

    pub(crate) fn root(&mut self) -> any_pointer::Builder<'_> {
        any_pointer::Builder::new(self.message.root_with_caps(&mut self.caps))
    }

    pub(crate) fn root_reader(&self) -> any_pointer::Reader<'_> {
        any_pointer::Reader::new(self.message.root_reader_with_caps(&self.caps))
    }

    /// The message, to be written out.
    pub(crate) fn message(&self) -> &message::Builder {
        &self.message
    }

    /// The capability table, apart from the message (while the message's
    /// descriptors of them are written).
    pub(crate) fn caps_mut(&mut self) -> &mut CapTable {
        &mut self.caps
    }

    pub(crate) fn size_in_bytes(&self) -> usize {
        self.message.size_in_words() * 8
    }
}

/// The results of a finished call, as its response and the calls pipelined
/// on them read them.
pub(crate) trait ResultsRoot {
    fn content(&self) -> any_pointer::Reader<'_>;
}

impl ResultsRoot for CapMessage {
    fn content(&self) -> any_pointer::Reader<'_> {
        self.root_reader()
    }
}

/// The params of a local call: the message the caller built.
pub(crate) struct LocalParams(pub(crate) Box<CapMessage>);

impl ParamsHook for LocalParams {
    fn get(&self) -> Result<any_pointer::Reader<'_>> {
        Ok(self.0.root_reader())
    }
}

/// Where a finished call's results message is handed back.
pub(crate) type ResultsSlot = Rc<Cell<Option<Box<CapMessage>>>>;

/// The results of a local call. The server owns them while it runs; when it
/// drops them (at the latest when its future is dropped, once done), the
/// message goes to the slot the caller reads.
pub(crate) struct LocalResults {
    message: Option<Box<CapMessage>>,
    slot: ResultsSlot,
}

impl LocalResults {
    pub(crate) fn new(slot: ResultsSlot) -> LocalResults {
        LocalResults { message: Some(CapMessage::new(None)), slot }
    }
}

impl ResultsHook for LocalResults {
    fn get(&mut self) -> Result<any_pointer::Builder<'_>> {
        Ok(self.message.get_or_insert_with(|| CapMessage::new(None)).root())
    }
}

impl Drop for LocalResults {
    fn drop(&mut self) {
        self.slot.set(self.message.take());
    }
}

/// The results of a finished call, as its caller reads them.
pub(crate) struct LocalResponse(pub(crate) Rc<dyn ResultsRoot>);

impl ResponseHook for LocalResponse {
    fn get(&self) -> Result<any_pointer::Reader<'_>> {
        Ok(self.0.content())
    }
}

/// A request to any target but a peer's object (which makes its own): the
/// params are built in a message of their own and delivered with `call`.
pub(crate) struct LocalRequest {
    target: Rc<dyn Cap>,
    interface_id: u64,
    method_id: u16,
    message: Box<CapMessage>,
}

impl LocalRequest {
    pub(crate) fn boxed(target: Rc<dyn Cap>, interface_id: u64, method_id: u16, size_hint: Option<MessageSize>) -> Box<dyn RequestHook> {
        Box::new(LocalRequest { target, interface_id, method_id, message: CapMessage::new(size_hint) })
    }

    fn start(self) -> Rc<CallState> {
        let slot = ResultsSlot::default();
        let call = Call {
            interface_id: self.interface_id,
            method_id: self.method_id,
            params: Box::new(LocalParams(self.message)),
            results: Box::new(LocalResults::new(slot.clone())),
        };
        CallState::start(self.target.call(call), slot)
    }
}

impl RequestHook for LocalRequest {
    fn get(&mut self) -> any_pointer::Builder<'_> {
        self.message.root()
    }

    fn send(self: Box<Self>) -> RemotePromise<any_pointer::Owned> {
        let state = self.start();
        let pipeline = any_pointer::Pipeline::new(Box::new(LocalPipeline(state.clone())));
        let promise = Promise::from_future(async move {
            let results = state.response().await?;
            Ok(Response::new(Box::new(LocalResponse(results))))
        });
        RemotePromise { promise, pipeline }
    }

    fn send_streaming(self: Box<Self>) -> Promise<(), Error> {
        let state = self.start();
        Promise::from_future(async move { state.response().await.map(|_| ()) })
    }
}

/// A promise of a capability that a call's results will hold.
pub(crate) trait Dependent {
    fn resolve(&self, cap: Rc<dyn Cap>);
}

impl Dependent for QueuedCap {
    fn resolve(&self, cap: Rc<dyn Cap>) {
        QueuedCap::resolve(self, cap)
    }
}

enum Progress {
    Running {
        waiters: Vec<Waker>,
        /// Promises of capabilities in the results, each with the pointer
        /// fields that lead to it.
        dependents: Vec<(Weak<dyn Dependent>, Vec<PipelineOp>)>,
    },
    Done(Result<Rc<dyn ResultsRoot>>),
}

/// How a call ends, for what waits for it: its responses, and the promises
/// of capabilities in its results (which the call keeps alive until then).
pub(crate) struct Outcome {
    progress: RefCell<Progress>,
}

impl Outcome {
    pub(crate) fn new() -> Outcome {
        Outcome { progress: RefCell::new(Progress::Running { waiters: Vec::new(), dependents: Vec::new() }) }
    }

    /// Records the call's outcome, wakes its responses and resolves the
    /// promises of capabilities in its results.
    pub(crate) fn finish(&self, result: Result<Rc<dyn ResultsRoot>>) {
        let running = core::mem::replace(&mut *self.progress.borrow_mut(), Progress::Done(result.clone()));
        let Progress::Running { waiters, dependents } = running else { return };
        for waker in waiters {
            waker.wake();
        }
        for (dependent, ops) in dependents {
            if let Some(dependent) = dependent.upgrade() {
                dependent.resolve(cap_in(&result, &ops));
            }
        }
    }

    pub(crate) fn is_done(&self) -> bool {
        matches!(&*self.progress.borrow(), Progress::Done(_))
    }

    /// The results once the call is done.
    pub(crate) fn poll_done(&self, cx: &mut Context<'_>) -> Poll<Result<Rc<dyn ResultsRoot>>> {
        match &mut *self.progress.borrow_mut() {
            Progress::Done(result) => Poll::Ready(result.clone()),
            Progress::Running { waiters, .. } => {
                if !waiters.iter().any(|w| w.will_wake(cx.waker())) {
                    waiters.push(cx.waker().clone());
                }
                Poll::Pending
            }
        }
    }

    /// The capability at `ops` in the results once the call is done; until
    /// then the promise `make` makes, resolved when it is.
    pub(crate) fn pipelined_cap<P: Dependent + Cap>(&self, ops: &[PipelineOp], make: impl FnOnce() -> Rc<P>) -> Rc<dyn Cap> {
        if let Progress::Done(result) = &*self.progress.borrow() {
            return cap_in(result, ops);
        }
        let promise = make();
        let dependent: Weak<dyn Dependent> = Rc::downgrade(&promise) as Weak<P>;
        if let Progress::Running { dependents, .. } = &mut *self.progress.borrow_mut() {
            dependents.push((dependent, ops.to_vec()));
        }
        promise
    }
}

/// Told when nobody waits for a call any more.
#[derive(Default)]
pub(crate) struct CancelSignal {
    canceled: Cell<bool>,
    waker: RefCell<Option<Waker>>,
}

impl CancelSignal {
    /// Ready once the call's state is dropped.
    pub(crate) fn poll_canceled(&self, cx: &mut Context<'_>) -> Poll<()> {
        if self.canceled.get() {
            return Poll::Ready(());
        }
        *self.waker.borrow_mut() = Some(cx.waker().clone());
        Poll::Pending
    }
}

/// A sent call, as its response and the capabilities pipelined on its
/// results see it. A task drives the call's completion; when the last
/// reference to the state is dropped (the response, the pipeline and the
/// promises of capabilities in the results), the task drops the completion,
/// which cancels the call.
pub(crate) struct CallState {
    outcome: Outcome,
    callee_pipeline: Option<Box<dyn PipelineHook>>,
    cancel: Rc<CancelSignal>,
}

impl Drop for CallState {
    fn drop(&mut self) {
        self.cancel.canceled.set(true);
        let waker = self.cancel.waker.borrow_mut().take();
        if let Some(waker) = waker {
            waker.wake();
        }
    }
}

impl CallState {
    /// The state of a call that runs: whoever drives the call's completion
    /// finishes it, and watches the signal to cancel the call when the
    /// state is dropped.
    pub(crate) fn new(callee_pipeline: Option<Box<dyn PipelineHook>>) -> Rc<CallState> {
        Rc::new(CallState {
            outcome: Outcome::new(),
            callee_pipeline,
            cancel: Rc::new(CancelSignal::default()),
        })
    }

    pub(crate) fn cancel_signal(&self) -> Rc<CancelSignal> {
        self.cancel.clone()
    }

    /// Drives `outcome` in a task of its own, with the results in `slot`.
    pub(crate) fn start(outcome: CallOutcome, slot: ResultsSlot) -> Rc<CallState> {
        let state = CallState::new(outcome.pipeline);
        event_loop::spawn(Driver {
            completion: Some(outcome.completion),
            slot,
            state: Rc::downgrade(&state),
            cancel: state.cancel.clone(),
        });
        state
    }

    /// Records the call's outcome (see `Outcome::finish`).
    pub(crate) fn finish(&self, result: Result<Rc<dyn ResultsRoot>>) {
        self.outcome.finish(result)
    }

    /// The results once the call is done.
    pub(crate) async fn response(self: Rc<Self>) -> Result<Rc<dyn ResultsRoot>> {
        poll_fn(|cx| self.outcome.poll_done(cx)).await
    }

    /// The capability at `ops` in the results: a promise of it while the
    /// call runs (the callee's, when it pipelines).
    pub(crate) fn pipelined_cap(self: &Rc<Self>, ops: &[PipelineOp]) -> Rc<dyn Cap> {
        if let Some(pipeline) = &self.callee_pipeline {
            if !self.outcome.is_done() {
                return cap_of(&*pipeline.get_pipelined_cap(ops));
            }
        }
        self.outcome.pipelined_cap(ops, || QueuedCap::new(Some(self.clone())))
    }
}

/// The capability at `ops` in a call's results, or a broken one.
pub(crate) fn cap_in(result: &Result<Rc<dyn ResultsRoot>>, ops: &[PipelineOp]) -> Rc<dyn Cap> {
    match result {
        Ok(results) => match results.content().get_pipelined_cap(ops) {
            Ok(hook) => cap_of(&*hook),
            Err(e) => super::broken(e),
        },
        Err(e) => super::broken(e.clone()),
    }
}

/// Runs a call's completion; then hands the results to the call's state.
struct Driver {
    completion: Option<Promise<(), Error>>,
    slot: ResultsSlot,
    state: Weak<CallState>,
    cancel: Rc<CancelSignal>,
}

impl Future for Driver {
    type Output = ();
    fn poll(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<()> {
        let this = self.get_mut();
        if this.cancel.canceled.get() {
            this.completion = None;
            return Poll::Ready(());
        }
        *this.cancel.waker.borrow_mut() = Some(cx.waker().clone());
        let Some(completion) = &mut this.completion else { return Poll::Ready(()) };
        let Poll::Ready(done) = Pin::new(completion).poll(cx) else { return Poll::Pending };
        // The completion, and the server's future in it, go first: the
        // results reach the slot when the server drops them.
        this.completion = None;
        let result = done.map(|()| -> Rc<dyn ResultsRoot> { Rc::<CapMessage>::from(this.slot.take().unwrap_or_else(|| CapMessage::new(None))) });
        if let Some(state) = this.state.upgrade() {
            state.finish(result);
        }
        Poll::Ready(())
    }
}

/// The pipeline of a call that a `CallState` follows.
pub(crate) struct LocalPipeline(pub(crate) Rc<CallState>);

impl PipelineHook for LocalPipeline {
    fn add_ref(&self) -> Box<dyn PipelineHook> {
        Box::new(LocalPipeline(self.0.clone()))
    }
    fn get_pipelined_cap(&self, ops: &[PipelineOp]) -> Box<dyn crate::hooks::ClientHook> {
        CapHook::boxed(self.0.pipelined_cap(ops))
    }
}
