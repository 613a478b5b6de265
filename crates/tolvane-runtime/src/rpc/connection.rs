//! One two-party connection: its four tables (questions asked, answers
//! owed, capabilities exported and imported), the handling of each message
//! the peer sends, and the messages this side sends.
//!
//! The peer is not trusted: a message that breaks the protocol ends the
//! connection with an Abort that says why, and every table has a limit.
//! Handlers never hold the state borrowed while they call into capability
//! objects, which may call back into the connection; references dropped
//! meanwhile send their Finish and Release from a task of their own.

use core::cell::{Cell, RefCell};
use core::future::{poll_fn, Future};
use core::pin::Pin;
use core::task::{Context, Poll, Waker};
use std::rc::{Rc, Weak};

use super::caps::{
    broken_hook, embargo_queue, remote_target, return_message, return_payload, ImportCap, Incoming, PromiseCap, QuestionRef, QuestionState, ReturnedResults,
    RpcParams, RpcRequest, RpcResponse, RpcResults, StreamWindow, Target,
};
use super::rpc_capnp::{cap_descriptor, disembargo, message, message_target, payload, resolve, return_};
use super::tables::{Answer, Embargo, Export, Import, Question, State};
use super::transport::{MessageReader, Outbox};
use super::wire::{read_exception, read_transform, write_exception, write_promised_answer, write_target};
use super::Options;
use crate::capability::{
    broken, cap_of, innermost, Call, CallState, CancelSignal, Cap, CapHook, CapState, LocalPipeline, Promise, ResultsRoot,
    ResultsSlot,
};
use crate::event_loop::{self, io::Stream};
use crate::hooks::PipelineOp;
use crate::message::{self as msg, HeapAllocator};
use crate::private::layout::CapTable;
use crate::struct_list;
use crate::{Error, ErrorKind, Result};

fn failed(text: &str) -> Error {
    Error::failed(text.to_string())
}

enum Deferred {
    Finish(u32),
    Release(u32),
}

pub(crate) struct Conn {
    stream: Stream,
    options: Options,
    bootstrap: Option<Rc<dyn Cap>>,
    state: RefCell<State>,
    outbox: RefCell<Outbox>,
    deferred: RefCell<Vec<Deferred>>,
    deferred_scheduled: Cell<bool>,
    /// Wakes the reader when the outbox drains below its limit.
    reader_waker: RefCell<Option<Waker>>,
    closed: RefCell<(Option<Result<()>>, Vec<Waker>)>,
}

impl Conn {
    pub(crate) fn start(stream: Stream, bootstrap: Option<Rc<dyn Cap>>, options: Options) -> Rc<Conn> {
        let conn = Rc::new(Conn {
            stream,
            options,
            bootstrap,
            state: RefCell::default(),
            outbox: RefCell::default(),
            deferred: RefCell::default(),
            deferred_scheduled: Cell::new(false),
            reader_waker: RefCell::default(),
            closed: RefCell::default(),
        });
        event_loop::spawn(read_loop(conn.clone()));
        event_loop::spawn(Writer(conn.clone()));
        conn
    }

    // ---------------------------------------------------------------------
    // Sending.

    fn ended(&self) -> Option<Error> {
        self.state.borrow().ended.clone()
    }

    fn send(&self, message: &msg::Builder) {
        self.outbox.borrow_mut().push(message);
    }

    fn send_control(&self, build: impl FnOnce(message::Builder<'_>)) {
        let mut message = msg::Builder::new(HeapAllocator::new().first_segment_words(32));
        build(message.init_root());
        self.send(&message);
    }

    fn send_abort(&self, error: &Error) {
        self.send_control(|m| write_exception(m.init_abort(), error));
    }

    /// Ends the connection: everything in the tables is dropped, questions
    /// fail with `error`, and the writer ends once the outbox is written.
    pub(crate) fn end(&self, error: Error, clean: bool) {
        let taken = {
            let mut state = self.state.borrow_mut();
            if state.ended.is_some() {
                return;
            }
            state.ended = Some(error.clone());
            state.export_ids.clear();
            (
                state.questions.drain(),
                core::mem::take(&mut state.answers),
                state.exports.drain(),
                core::mem::take(&mut state.imports),
                state.embargoes.drain(),
            )
        };
        self.outbox.borrow_mut().close();
        let (questions, answers, exports, imports, embargoes) = taken;
        for question in questions {
            if let Some(state) = question.state.upgrade() {
                state.returned(Err(error.clone()));
            }
        }
        for import in imports.into_values() {
            if let Some(promise) = import.promise.and_then(|p| p.upgrade()) {
                promise.resolve(broken(error.clone()));
            }
        }
        for embargo in embargoes {
            embargo.queue.resolve(broken(error.clone()));
        }
        drop(answers);
        drop(exports);
        let waiters = {
            let mut closed = self.closed.borrow_mut();
            closed.0 = Some(if clean { Ok(()) } else { Err(error) });
            core::mem::take(&mut closed.1)
        };
        for waker in waiters {
            waker.wake();
        }
        if let Some(waker) = self.reader_waker.borrow_mut().take() {
            waker.wake();
        }
    }

    /// Ends the connection because of `error`, telling the peer why.
    pub(crate) fn abort(&self, error: Error) {
        if self.ended().is_none() {
            self.send_abort(&error);
        }
        self.end(error, false);
    }

    pub(crate) fn poll_closed(&self, cx: &mut Context<'_>) -> Poll<Result<()>> {
        let mut closed = self.closed.borrow_mut();
        if let Some(result) = &closed.0 {
            return Poll::Ready(result.clone());
        }
        closed.1.push(cx.waker().clone());
        Poll::Pending
    }

    // ---------------------------------------------------------------------
    // References dropped: their Finish and Release go out from a task.

    pub(crate) fn defer_finish(self: &Rc<Self>, id: u32) {
        self.defer(Deferred::Finish(id));
    }

    pub(crate) fn defer_release(self: &Rc<Self>, id: u32) {
        self.defer(Deferred::Release(id));
    }

    fn defer(self: &Rc<Self>, op: Deferred) {
        self.deferred.borrow_mut().push(op);
        if !self.deferred_scheduled.replace(true) {
            let conn = Rc::downgrade(self);
            event_loop::spawn(async move {
                if let Some(conn) = conn.upgrade() {
                    conn.run_deferred();
                }
            });
        }
    }

    fn run_deferred(&self) {
        self.deferred_scheduled.set(false);
        let ops = core::mem::take(&mut *self.deferred.borrow_mut());
        for op in ops {
            match op {
                Deferred::Finish(id) => self.finish_question(id),
                Deferred::Release(id) => self.release_import(id),
            }
        }
    }

    fn finish_question(&self, id: u32) {
        let removed = {
            let mut state = self.state.borrow_mut();
            if state.ended.is_some() {
                return;
            }
            let Some(question) = state.questions.get_mut(id) else { return };
            if question.finished || question.state.strong_count() > 0 {
                return;
            }
            question.finished = true;
            if question.awaiting_return {
                None
            } else {
                state.questions.remove(id)
            }
        };
        self.send_control(|m| {
            let mut finish = m.init_finish();
            finish.set_question_id(id);
            finish.set_release_result_caps(false);
        });
        drop(removed);
    }

    fn release_import(&self, id: u32) {
        let count = {
            let mut state = self.state.borrow_mut();
            if state.ended.is_some() {
                return;
            }
            match state.imports.get(&id) {
                // A new reference to the same import was made meanwhile.
                Some(import) if import.cap.strong_count() > 0 => return,
                Some(_) => state.imports.remove(&id).map_or(0, |i| i.refcount),
                None => return,
            }
        };
        if count > 0 {
            self.send_control(|m| {
                let mut release = m.init_release();
                release.set_id(id);
                release.set_reference_count(count);
            });
        }
    }

    // ---------------------------------------------------------------------
    // Questions.

    /// Sends the call of `request` and gives the question's state.
    pub(crate) fn send_call(self: &Rc<Self>, mut request: RpcRequest) -> Rc<QuestionState> {
        let question = {
            let mut state = self.state.borrow_mut();
            let refused = match &state.ended {
                Some(e) => Some(e.clone()),
                None if state.questions.len() >= self.options.max_questions => {
                    Some(Error::overloaded(format!("more than {} calls in flight to the peer", self.options.max_questions)))
                }
                None => None,
            };
            if let Some(error) = refused {
                drop(state);
                let state = QuestionState::new(Rc::new(QuestionRef { conn: Weak::new(), id: 0 }));
                state.returned(Err(error));
                return state;
            }
            state.questions.insert(Question { state: Weak::new(), awaiting_return: true, finished: false, param_exports: Vec::new() })
        };
        let caps = core::mem::take(request.message.caps_mut());
        let exports = {
            let root = request.message.root().get_as::<message::Builder<'_>>().expect("a request holds a message");
            let message::Which::Call(Ok(mut call)) = root.which().expect("a request holds a call") else { unreachable!("a request is a call") };
            call.set_question_id(question);
            write_target(call.reborrow().init_target(), &request.target);
            let payload = call.get_params().expect("a request holds its params");
            self.write_cap_table(&caps, payload)
        };
        self.send(request.message.message());
        drop(caps);
        let state = QuestionState::new(Rc::new(QuestionRef { conn: Rc::downgrade(self), id: question }));
        if let Some(q) = self.state.borrow_mut().questions.get_mut(question) {
            q.state = Rc::downgrade(&state);
            q.param_exports = exports;
        }
        state
    }

    /// The peer's bootstrap capability: a promise until the Return.
    pub(crate) fn bootstrap(self: &Rc<Self>) -> Rc<dyn Cap> {
        let question = {
            let mut state = self.state.borrow_mut();
            if let Some(e) = &state.ended {
                return broken(e.clone());
            }
            state.questions.insert(Question { state: Weak::new(), awaiting_return: true, finished: false, param_exports: Vec::new() })
        };
        self.send_control(|m| m.init_bootstrap().set_question_id(question));
        let state = QuestionState::new(Rc::new(QuestionRef { conn: Rc::downgrade(self), id: question }));
        if let Some(q) = self.state.borrow_mut().questions.get_mut(question) {
            q.state = Rc::downgrade(&state);
        }
        state.pipelined_cap(&[])
    }

    // ---------------------------------------------------------------------
    // Capability descriptors.

    /// Writes a descriptor of each capability of `caps` into the payload's
    /// cap table; gives the exports the descriptors added references to.
    fn write_cap_table(self: &Rc<Self>, caps: &CapTable, payload: payload::Builder<'_>) -> Vec<u32> {
        let mut table = payload.init_cap_table(caps.len() as u32);
        let mut exports = Vec::new();
        for (i, cap) in caps.iter().enumerate() {
            let descriptor = table.reborrow().get(i as u32);
            match cap {
                None => {
                    let mut descriptor = descriptor;
                    descriptor.set_none(());
                }
                Some(hook) => {
                    if let Some(id) = self.write_descriptor(&cap_of(&**hook), descriptor) {
                        exports.push(id);
                    }
                }
            }
        }
        exports
    }

    /// Describes `cap` to the peer: its own objects and promised answers
    /// as what they are, anything else as an export (a promise export
    /// while `cap` is unresolved or broken). Gives the export, if any.
    fn write_descriptor(self: &Rc<Self>, cap: &Rc<dyn Cap>, mut descriptor: cap_descriptor::Builder<'_>) -> Option<u32> {
        let cap = innermost(cap.clone());
        match remote_target(&Rc::downgrade(self), &cap) {
            Some(Target::Import(import)) => {
                descriptor.set_receiver_hosted(import.id);
                return None;
            }
            Some(Target::Answer(question, ops)) => {
                write_promised_answer(descriptor.init_receiver_answer(), question.id, &ops);
                return None;
            }
            None => {}
        }
        let promise = !matches!(cap.state(), CapState::Settled);
        let key = Rc::as_ptr(&cap) as *const ();
        let (id, new) = {
            let mut state = self.state.borrow_mut();
            match state.export_ids.get(&key).copied() {
                Some(id) => {
                    let export = state.exports.get_mut(id).expect("an export id maps to an export");
                    export.refcount = export.refcount.saturating_add(1);
                    (id, false)
                }
                None => {
                    let id = state.exports.insert(Export { refcount: 1, cap: cap.clone(), key });
                    state.export_ids.insert(key, id);
                    (id, true)
                }
            }
        };
        if promise {
            descriptor.set_sender_promise(id);
            if new {
                event_loop::spawn(resolve_export(Rc::downgrade(self), id, cap));
            }
        } else {
            descriptor.set_sender_hosted(id);
        }
        if self.state.borrow().exports.len() > self.options.max_exports {
            let error = Error::overloaded(format!("more than {} capabilities exported to the peer", self.options.max_exports));
            let conn = self.clone();
            event_loop::spawn(async move { conn.abort(error) });
        }
        Some(id)
    }

    /// The capability a descriptor from the peer names.
    fn receive_cap(self: &Rc<Self>, descriptor: cap_descriptor::Reader<'_>) -> Result<Rc<dyn Cap>> {
        match descriptor.which()? {
            cap_descriptor::Which::None(()) => Ok(broken(failed("the peer sent no capability here"))),
            cap_descriptor::Which::SenderHosted(id) => self.import(id, false),
            cap_descriptor::Which::SenderPromise(id) => self.import(id, true),
            cap_descriptor::Which::ReceiverHosted(id) => {
                let state = self.state.borrow();
                let export = state.exports.get(id).ok_or_else(|| Error::failed(format!("a descriptor names export {id}, which does not exist")))?;
                Ok(export.cap.clone())
            }
            cap_descriptor::Which::ReceiverAnswer(answer) => {
                let answer = answer?;
                let ops = read_transform(answer)?;
                self.answer_cap(answer.get_question_id(), &ops)
            }
            // A third party's capability, through the vine the sender offers.
            cap_descriptor::Which::ThirdPartyHosted(third) => self.import(third?.get_vine_id(), false),
        }
    }

    fn receive_cap_table(self: &Rc<Self>, table: struct_list::Reader<'_, cap_descriptor::Owned>) -> Result<CapTable> {
        let mut caps = CapTable::with_capacity(table.len() as usize);
        for i in 0..table.len() {
            let descriptor = table.get(i);
            caps.push(Some(CapHook::boxed(self.receive_cap(descriptor)?)));
        }
        Ok(caps)
    }

    fn import(self: &Rc<Self>, id: u32, promise: bool) -> Result<Rc<dyn Cap>> {
        let mut state = self.state.borrow_mut();
        if !state.imports.contains_key(&id) && state.imports.len() >= self.options.max_imports {
            return Err(Error::failed(format!("the peer exported more than {} capabilities", self.options.max_imports)));
        }
        let import = state.imports.entry(id).or_insert(Import { refcount: 0, cap: Weak::new(), promise: None });
        import.refcount = import.refcount.checked_add(1).ok_or_else(|| failed("an import's reference count overflows"))?;
        let cap = match import.cap.upgrade() {
            Some(cap) => cap,
            None => {
                let cap = Rc::new(ImportCap { conn: Rc::downgrade(self), id, stream: Rc::new(StreamWindow::default()) });
                import.cap = Rc::downgrade(&cap);
                cap
            }
        };
        if !promise {
            return Ok(cap);
        }
        if let Some(existing) = import.promise.as_ref().and_then(Weak::upgrade) {
            return Ok(existing);
        }
        let wrapper = PromiseCap::new(Rc::downgrade(self), cap, None);
        import.promise = Some(Rc::downgrade(&wrapper));
        Ok(wrapper)
    }

    /// The import `id`, while something refers to it.
    pub(crate) fn import_cap(&self, id: u32) -> Option<Rc<ImportCap>> {
        self.state.borrow().imports.get(&id).and_then(|i| i.cap.upgrade())
    }

    /// The capability at `ops` in the results of the answer `id`.
    fn answer_cap(&self, id: u32, ops: &[PipelineOp]) -> Result<Rc<dyn Cap>> {
        let hook = {
            let state = self.state.borrow();
            let answer = state.answers.get(&id).ok_or_else(|| Error::failed(format!("a promised answer names question {id}, which is not open")))?;
            answer.pipeline.as_ref().map(|p| p.add_ref())
        };
        let hook = hook.ok_or_else(|| Error::failed(format!("a promised answer names question {id}, which the peer finished")))?;
        Ok(cap_of(&*hook.get_pipelined_cap(ops)))
    }

    /// Whether calls to `cap` travel to the peer (the ways to it that an
    /// embargo need not wait for).
    pub(crate) fn is_remote(self: &Rc<Self>, cap: &Rc<dyn Cap>) -> bool {
        remote_target(&Rc::downgrade(self), cap).is_some()
    }

    /// Holds the calls to `replacement` back until a Disembargo sent to
    /// the promise's old target comes back: gives what calls go to
    /// meanwhile.
    pub(crate) fn embargo(self: &Rc<Self>, old: &Rc<dyn Cap>, replacement: Rc<dyn Cap>) -> Rc<dyn Cap> {
        let Some(target) = remote_target(&Rc::downgrade(self), old) else { return replacement };
        let queue = embargo_queue();
        let id = {
            let mut state = self.state.borrow_mut();
            if state.ended.is_some() {
                return replacement;
            }
            state.embargoes.insert(Embargo { queue: queue.clone(), replacement })
        };
        self.send_control(|m| {
            let mut disembargo = m.init_disembargo();
            write_target(disembargo.reborrow().init_target(), &target);
            disembargo.init_context().set_sender_loopback(id);
        });
        queue
    }

    // ---------------------------------------------------------------------
    // Exports.

    fn release_export(&self, id: u32, count: u32) -> Result<Option<Rc<dyn Cap>>> {
        let mut state = self.state.borrow_mut();
        let export = state.exports.get_mut(id).ok_or_else(|| Error::failed(format!("release of export {id}, which does not exist")))?;
        if count > export.refcount {
            return Err(Error::failed(format!("release of export {id} by {count}, more than its {} references", export.refcount)));
        }
        export.refcount -= count;
        if export.refcount > 0 {
            return Ok(None);
        }
        let export = state.exports.remove(id).expect("the export is there");
        if state.export_ids.get(&export.key) == Some(&id) {
            state.export_ids.remove(&export.key);
        }
        Ok(Some(export.cap))
    }

    fn release_exports(&self, ids: &[u32]) -> Result<()> {
        let mut dropped = Vec::new();
        for &id in ids {
            dropped.push(self.release_export(id, 1)?);
        }
        drop(dropped);
        Ok(())
    }

    // ---------------------------------------------------------------------
    // Receiving.

    fn handle(self: &Rc<Self>, incoming: Incoming) -> Result<()> {
        let incoming = Rc::new(incoming);
        let root = incoming.get_root::<message::Reader<'_>>()?;
        match root.which()? {
            message::Which::Unimplemented(original) => self.handle_unimplemented(original?),
            message::Which::Abort(exception) => {
                let error = read_exception(exception?);
                self.end(Error { kind: error.kind, extra: format!("the peer aborted the connection: {}", error.extra) }, false);
                Ok(())
            }
            message::Which::Bootstrap(bootstrap) => self.handle_bootstrap(bootstrap?.get_question_id()),
            message::Which::Call(_) => self.handle_call(&incoming),
            message::Which::Return(_) => self.handle_return(&incoming),
            message::Which::Finish(finish) => {
                let finish = finish?;
                self.handle_finish(finish.get_question_id(), finish.get_release_result_caps())
            }
            message::Which::Resolve(resolve) => self.handle_resolve(resolve?),
            message::Which::Release(release) => {
                let release = release?;
                let dropped = self.release_export(release.get_id(), release.get_reference_count())?;
                drop(dropped);
                Ok(())
            }
            message::Which::Disembargo(disembargo) => self.handle_disembargo(disembargo?),
            message::Which::ObsoleteSave(_)
            | message::Which::ObsoleteDelete(_)
            | message::Which::Provide(_)
            | message::Which::Accept(_)
            | message::Which::Join(_) => {
                self.send_control(|mut m| {
                    let _ = m.set_unimplemented(root);
                });
                Ok(())
            }
        }
    }

    fn handle_unimplemented(self: &Rc<Self>, original: message::Reader<'_>) -> Result<()> {
        match original.which()? {
            // A Resolve the peer does not implement: it will not use the
            // capability the promise resolved to.
            message::Which::Resolve(resolve) => {
                if let resolve::Which::Cap(descriptor) = resolve?.which()? {
                    if let cap_descriptor::Which::SenderHosted(id) | cap_descriptor::Which::SenderPromise(id) = descriptor?.which()? {
                        drop(self.release_export(id, 1)?);
                    }
                }
                Ok(())
            }
            message::Which::Call(call) => self.question_failed(call?.get_question_id(), Error::unimplemented("the peer does not implement calls".to_string())),
            message::Which::Bootstrap(bootstrap) => {
                self.question_failed(bootstrap?.get_question_id(), Error::unimplemented("the peer does not implement bootstrap".to_string()))
            }
            _ => Err(failed("the peer did not implement a message it must")),
        }
    }

    fn question_failed(&self, id: u32, error: Error) -> Result<()> {
        let (state, exports) = self.question_returned(id, true)?;
        self.release_exports(&exports)?;
        if let Some(state) = state {
            state.returned(Err(error));
        }
        Ok(())
    }

    /// Marks the question `id` returned; gives its state and the param
    /// exports to release (when `release_params`).
    fn question_returned(&self, id: u32, release_params: bool) -> Result<(Option<Rc<QuestionState>>, Vec<u32>)> {
        let mut state = self.state.borrow_mut();
        let question = state.questions.get_mut(id).ok_or_else(|| Error::failed(format!("a Return for question {id}, which was not asked")))?;
        if !question.awaiting_return {
            return Err(Error::failed(format!("a second Return for question {id}")));
        }
        question.awaiting_return = false;
        let exports = if release_params { core::mem::take(&mut question.param_exports) } else { Vec::new() };
        let question_state = question.state.upgrade();
        let finished = question.finished;
        if finished {
            state.questions.remove(id);
        }
        Ok((question_state, exports))
    }

    fn check_new_answer(&self, id: u32) -> Result<()> {
        let state = self.state.borrow();
        if state.answers.contains_key(&id) {
            return Err(Error::failed(format!("question {id} asked while it is still open")));
        }
        if state.answers.len() >= self.options.max_calls_in_flight {
            return Err(Error::failed(format!("the peer has more than {} calls in flight", self.options.max_calls_in_flight)));
        }
        Ok(())
    }

    fn handle_bootstrap(self: &Rc<Self>, id: u32) -> Result<()> {
        self.check_new_answer(id)?;
        let Some(cap) = self.bootstrap.clone() else {
            self.state.borrow_mut().answers.insert(id, Answer { pipeline: None, returned: true, result_exports: Vec::new(), finish: None, redirected: None });
            self.send_return_error(id, &failed("this peer offers no bootstrap capability"));
            return Ok(());
        };
        // Kept until the peer's Finish: as small as a capability's return.
        let mut message = return_message(id, Some(crate::MessageSize { word_count: 16, cap_count: 1 }));
        return_payload(&mut message).get_content().set_as_capability(CapHook::boxed(cap.clone()));
        let caps = core::mem::take(message.caps_mut());
        let exports = self.write_cap_table(&caps, return_payload(&mut message));
        *message.caps_mut() = caps;
        self.send(message.message());
        let results: Rc<dyn ResultsRoot> = Rc::new(ReturnedResults(message));
        let state = CallState::new(None);
        state.finish(Ok(results));
        self.state.borrow_mut().answers.insert(
            id,
            Answer { pipeline: Some(Box::new(LocalPipeline(state))), returned: true, result_exports: exports, finish: None, redirected: None },
        );
        Ok(())
    }

    fn target_cap(&self, target: message_target::Reader<'_>) -> Result<Rc<dyn Cap>> {
        match target.which()? {
            message_target::Which::ImportedCap(id) => {
                let state = self.state.borrow();
                let export = state.exports.get(id).ok_or_else(|| Error::failed(format!("a message to export {id}, which does not exist")))?;
                Ok(export.cap.clone())
            }
            message_target::Which::PromisedAnswer(answer) => {
                let answer = answer?;
                let ops = read_transform(answer)?;
                self.answer_cap(answer.get_question_id(), &ops)
            }
        }
    }

    fn handle_call(self: &Rc<Self>, incoming: &Rc<Incoming>) -> Result<()> {
        let message::Which::Call(call) = incoming.get_root::<message::Reader<'_>>()?.which()? else { unreachable!("handled as a call") };
        let call = call?;
        let id = call.get_question_id();
        self.check_new_answer(id)?;
        let redirect = match call.get_send_results_to().which()? {
            super::rpc_capnp::call::send_results_to::Which::Caller(()) => false,
            super::rpc_capnp::call::send_results_to::Which::Yourself(()) => true,
            super::rpc_capnp::call::send_results_to::Which::ThirdParty(_) => {
                self.state.borrow_mut().answers.insert(id, Answer { pipeline: None, returned: true, result_exports: Vec::new(), finish: None, redirected: None });
                self.send_return_error(id, &Error::unimplemented("results sent to a third party are not supported".to_string()));
                return Ok(());
            }
        };
        let target = self.target_cap(call.get_target()?)?;
        let caps = self.receive_cap_table(call.get_params()?.get_cap_table()?)?;
        let (interface_id, method_id) = (call.get_interface_id(), call.get_method_id());
        let slot = ResultsSlot::default();
        let outcome = target.call(Call {
            interface_id,
            method_id,
            params: Box::new(RpcParams { message: incoming.clone(), caps }),
            results: Box::new(RpcResults::new(id, slot.clone())),
        });
        let state = CallState::new(outcome.pipeline);
        if self.ended().is_some() {
            return Ok(());
        }
        self.state.borrow_mut().answers.insert(
            id,
            Answer {
                pipeline: Some(Box::new(LocalPipeline(state.clone()))),
                returned: false,
                result_exports: Vec::new(),
                finish: None,
                redirected: redirect.then(|| state.clone()),
            },
        );
        event_loop::spawn(AnswerDriver {
            conn: Rc::downgrade(self),
            id,
            completion: Some(outcome.completion),
            slot,
            state: Rc::downgrade(&state),
            cancel: state.cancel_signal(),
            redirect,
        });
        Ok(())
    }

    fn send_return_error(&self, id: u32, error: &Error) {
        self.send_control(|m| {
            let mut ret = m.init_return();
            ret.set_answer_id(id);
            ret.set_release_param_caps(false);
            write_exception(ret.init_exception(), error);
        });
    }

    /// The answer `id` was returned; gives what its Finish let go, if the
    /// Finish came first.
    fn answer_returned(&self, id: u32, exports: Vec<u32>) -> Result<()> {
        let release = {
            let mut state = self.state.borrow_mut();
            let Some(answer) = state.answers.get_mut(&id) else { return Ok(()) };
            answer.returned = true;
            answer.result_exports = exports;
            match answer.finish {
                Some(release) => {
                    let answer = state.answers.remove(&id).expect("the answer is there");
                    if release {
                        answer.result_exports.clone()
                    } else {
                        Vec::new()
                    }
                }
                None => return Ok(()),
            }
        };
        self.release_exports(&release)
    }

    fn handle_finish(&self, id: u32, release_results: bool) -> Result<()> {
        let (dropped, release) = {
            let mut state = self.state.borrow_mut();
            let answer = state.answers.get_mut(&id).ok_or_else(|| Error::failed(format!("a Finish for question {id}, which is not open")))?;
            if answer.finish.is_some() {
                return Err(Error::failed(format!("a second Finish for question {id}")));
            }
            if answer.returned {
                let answer = state.answers.remove(&id).expect("the answer is there");
                let release = if release_results { answer.result_exports.clone() } else { Vec::new() };
                (Some(answer), release)
            } else {
                answer.finish = Some(release_results);
                // Nothing pipelines on the answer any more: the call is
                // canceled unless a pipelined capability still waits.
                answer.redirected = None;
                let pipeline = answer.pipeline.take();
                drop(state);
                drop(pipeline);
                return Ok(());
            }
        };
        drop(dropped);
        self.release_exports(&release)
    }

    fn handle_return(self: &Rc<Self>, incoming: &Rc<Incoming>) -> Result<()> {
        let message::Which::Return(ret) = incoming.get_root::<message::Reader<'_>>()?.which()? else { unreachable!("handled as a return") };
        let ret = ret?;
        let id = ret.get_answer_id();
        let (state, exports) = self.question_returned(id, ret.get_release_param_caps())?;
        self.release_exports(&exports)?;
        let question = state.as_ref().map(|s| s.question.clone());
        let result: Result<Rc<dyn ResultsRoot>> = match ret.which()? {
            return_::Which::Results(payload) => {
                let caps = self.receive_cap_table(payload?.get_cap_table()?)?;
                Ok(Rc::new(RpcResponse { message: incoming.clone(), caps, question }))
            }
            return_::Which::Exception(exception) => Err(read_exception(exception?)),
            return_::Which::Canceled(()) => Err(failed("the call was canceled")),
            return_::Which::ResultsSentElsewhere(()) => Err(failed("the results went elsewhere")),
            return_::Which::TakeFromOtherQuestion(other) => {
                let redirected = {
                    let state = self.state.borrow();
                    state.answers.get(&other).and_then(|a| a.redirected.clone())
                };
                let redirected = redirected.ok_or_else(|| Error::failed(format!("a Return takes the results of question {other}, which sent none here")))?;
                if let Some(state) = state {
                    event_loop::spawn(async move {
                        let results = redirected.response().await;
                        state.returned(results);
                    });
                }
                return Ok(());
            }
            return_::Which::AcceptFromThirdParty(_) => Err(failed("a Return to be accepted from a third party, which was not allowed")),
        };
        // A Return of results whose question nobody waits for still
        // imported its capabilities: they are released when dropped here.
        if let Some(state) = state {
            state.returned(result);
        }
        Ok(())
    }

    fn handle_resolve(self: &Rc<Self>, resolve: resolve::Reader<'_>) -> Result<()> {
        let id = resolve.get_promise_id();
        let replacement = match resolve.which()? {
            resolve::Which::Cap(descriptor) => self.receive_cap(descriptor?)?,
            resolve::Which::Exception(exception) => broken(read_exception(exception?)),
        };
        let promise = {
            let state = self.state.borrow();
            match state.imports.get(&id) {
                Some(import) => match &import.promise {
                    Some(promise) => promise.upgrade(),
                    None => return Err(Error::failed(format!("a Resolve of import {id}, which is not a promise"))),
                },
                None => None,
            }
        };
        // A promise released already: what it resolved to is dropped (and
        // released) here.
        if let Some(promise) = promise {
            promise.resolve(replacement);
        }
        Ok(())
    }

    fn handle_disembargo(self: &Rc<Self>, disembargo: disembargo::Reader<'_>) -> Result<()> {
        match disembargo.get_context().which()? {
            disembargo::context::Which::SenderLoopback(embargo) => {
                // The target resolved to a capability of the peer's: the echo
                // goes there, behind every call forwarded to it so far.
                let resolved = innermost(self.target_cap(disembargo.get_target()?)?);
                let echo = remote_target(&Rc::downgrade(self), &resolved)
                    .ok_or_else(|| failed("a Disembargo of a target that does not resolve to a capability of the peer"))?;
                self.send_control(|m| {
                    let mut reply = m.init_disembargo();
                    write_target(reply.reborrow().init_target(), &echo);
                    reply.init_context().set_receiver_loopback(embargo);
                });
                Ok(())
            }
            disembargo::context::Which::ReceiverLoopback(id) => {
                let embargo = self.state.borrow_mut().embargoes.remove(id);
                let embargo = embargo.ok_or_else(|| Error::failed(format!("a Disembargo for embargo {id}, which does not exist")))?;
                embargo.queue.resolve(embargo.replacement);
                Ok(())
            }
            disembargo::context::Which::Accept(()) | disembargo::context::Which::Provide(_) => {
                self.send_control(|m| {
                    let _ = m.init_unimplemented().init_disembargo();
                });
                Ok(())
            }
        }
    }

    // ---------------------------------------------------------------------
    // Reading and writing.

    /// Ready while the outbox is small enough for another message to be
    /// read (a peer that sends calls but does not read their returns is
    /// not read further until it does).
    fn poll_room(&self, cx: &mut Context<'_>) -> Poll<()> {
        if self.outbox.borrow().pending() <= self.options.max_outbox_bytes || self.ended().is_some() {
            return Poll::Ready(());
        }
        *self.reader_waker.borrow_mut() = Some(cx.waker().clone());
        Poll::Pending
    }

    fn outbox_drained(&self) {
        if self.outbox.borrow().pending() <= self.options.max_outbox_bytes {
            if let Some(waker) = self.reader_waker.borrow_mut().take() {
                waker.wake();
            }
        }
    }
}

async fn read_loop(conn: Rc<Conn>) {
    let mut reader = MessageReader::new();
    let options = super::caps::reader_options(conn.options.max_message_words);
    loop {
        poll_fn(|cx| conn.poll_room(cx)).await;
        if conn.ended().is_some() {
            break;
        }
        let next = reader.next(&conn.stream, &options).await;
        if conn.ended().is_some() {
            break;
        }
        match next {
            Ok(Some(message)) => {
                if let Err(e) = conn.handle(message) {
                    conn.abort(e);
                }
            }
            Ok(None) => conn.end(Error::disconnected("the peer disconnected".to_string()), true),
            Err(e) if e.kind == ErrorKind::Disconnected => conn.end(e, false),
            Err(e) => conn.abort(e),
        }
    }
}

/// Writes the outbox as it fills; once the connection ends and the outbox
/// is written, shuts the stream down.
struct Writer(Rc<Conn>);

impl Future for Writer {
    type Output = ();
    fn poll(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<()> {
        let conn = &self.0;
        let result = conn.outbox.borrow_mut().poll_write(&conn.stream, cx);
        conn.outbox_drained();
        match result {
            Poll::Pending => Poll::Pending,
            Poll::Ready(Ok(_)) => {
                conn.stream.shutdown();
                Poll::Ready(())
            }
            Poll::Ready(Err(e)) => {
                conn.end(e, false);
                conn.stream.shutdown();
                Poll::Ready(())
            }
        }
    }
}

/// Runs a call the peer made, then sends its Return.
struct AnswerDriver {
    conn: Weak<Conn>,
    id: u32,
    completion: Option<Promise<(), Error>>,
    slot: ResultsSlot,
    state: Weak<CallState>,
    cancel: Rc<CancelSignal>,
    redirect: bool,
}

impl AnswerDriver {
    fn returned(&mut self, result: Result<()>) {
        let Some(conn) = self.conn.upgrade() else { return };
        if conn.ended().is_some() {
            return;
        }
        let state = self.state.upgrade();
        let exports = match result {
            Ok(()) => {
                let mut message = self.slot.take().unwrap_or_else(|| return_message(self.id, None));
                let caps = core::mem::take(message.caps_mut());
                let exports = if self.redirect { Vec::new() } else { conn.write_cap_table(&caps, return_payload(&mut message)) };
                *message.caps_mut() = caps;
                let returned = Rc::new(ReturnedResults(message));
                let results: Rc<dyn ResultsRoot> = returned.clone();
                // Calls pipelined on the results go to the capabilities in
                // them before the Return goes out.
                if let Some(state) = &state {
                    state.finish(Ok(results.clone()));
                }
                if self.redirect {
                    conn.send_control(|m| {
                        let mut ret = m.init_return();
                        ret.set_answer_id(self.id);
                        ret.set_release_param_caps(false);
                        ret.set_results_sent_elsewhere(());
                    });
                } else {
                    conn.send(returned.0.message());
                }
                exports
            }
            Err(error) => {
                if let Some(state) = &state {
                    state.finish(Err(error.clone()));
                }
                conn.send_return_error(self.id, &error);
                Vec::new()
            }
        };
        if let Err(e) = conn.answer_returned(self.id, exports) {
            conn.abort(e);
        }
    }
}

impl Future for AnswerDriver {
    type Output = ();
    fn poll(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<()> {
        let this = self.get_mut();
        if this.cancel.poll_canceled(cx).is_ready() {
            this.completion = None;
            if let Some(conn) = this.conn.upgrade() {
                if conn.ended().is_none() {
                    conn.send_control(|m| {
                        let mut ret = m.init_return();
                        ret.set_answer_id(this.id);
                        ret.set_release_param_caps(false);
                        ret.set_canceled(());
                    });
                    if let Err(e) = conn.answer_returned(this.id, Vec::new()) {
                        conn.abort(e);
                    }
                }
            }
            return Poll::Ready(());
        }
        let Some(completion) = &mut this.completion else { return Poll::Ready(()) };
        let Poll::Ready(result) = Pin::new(completion).poll(cx) else { return Poll::Pending };
        // The server's future goes first: it hands the results back when
        // it drops them.
        this.completion = None;
        this.returned(result);
        Poll::Ready(())
    }
}

/// Sends the Resolve of a promise export once the promise resolves.
async fn resolve_export(conn: Weak<Conn>, id: u32, promise: Rc<dyn Cap>) {
    let result = match promise.state() {
        CapState::Unresolved => promise.when_more_resolved().await,
        CapState::Broken(e) => Err(e),
        _ => Ok(()),
    };
    let Some(conn) = conn.upgrade() else { return };
    let key = Rc::as_ptr(&promise) as *const ();
    {
        let mut state = conn.state.borrow_mut();
        match state.exports.get(id) {
            Some(export) if export.key == key => {}
            // Released (and maybe the id reused) before it resolved.
            _ => return,
        }
        // The promise is not sent again: later descriptors name what it
        // resolved to.
        if state.export_ids.get(&key) == Some(&id) {
            state.export_ids.remove(&key);
        }
    }
    let resolution = match result {
        Ok(()) => match promise.state() {
            CapState::Resolved(next) => Ok(next),
            CapState::Broken(e) => Err(e),
            _ => Ok(promise.clone()),
        },
        Err(e) => Err(e),
    };
    let mut message = msg::Builder::new(HeapAllocator::new().first_segment_words(32));
    let mut resolve = message.init_root::<message::Builder<'_>>().init_resolve();
    resolve.set_promise_id(id);
    match resolution {
        Ok(cap) => {
            conn.write_descriptor(&cap, resolve.init_cap());
        }
        Err(e) => write_exception(resolve.init_exception(), &e),
    }
    conn.send(&message);
}

/// A capability of the peer as a boxed hook, broken once it is gone.
pub(crate) fn hook_or_broken(cap: Option<Rc<dyn Cap>>) -> Box<dyn crate::hooks::ClientHook> {
    match cap {
        Some(cap) => CapHook::boxed(cap),
        None => broken_hook(Error::disconnected("the connection is gone".to_string())),
    }
}
