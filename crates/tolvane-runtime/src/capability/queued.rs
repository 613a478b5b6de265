//! Promises of capabilities: a reference whose object is not known yet
//! (a capability in the results of a call still running). Calls made on it
//! wait in order and go to the object it resolves to; calls made after it
//! resolved go straight there.

use core::any::Any;
use core::cell::RefCell;
use std::rc::Rc;

use super::{broken, innermost, resolved_to_itself, resolves_to, Call, CallOutcome, Cap, CapState, LocalRequest, Promise, RequestHook};
use crate::event_loop::{oneshot, Sender};
use crate::{Error, MessageSize};

enum Queue {
    Waiting {
        calls: Vec<(Call, Sender<CallOutcome>)>,
        watchers: Vec<Sender<()>>,
    },
    Resolved(Rc<dyn Cap>),
}

pub(crate) struct QueuedCap {
    queue: RefCell<Queue>,
    /// Keeps what will resolve the promise alive until it has (the call
    /// whose results hold the capability).
    source: RefCell<Option<Rc<dyn Any>>>,
}

impl QueuedCap {
    pub(crate) fn new(source: Option<Rc<dyn Any>>) -> Rc<QueuedCap> {
        Rc::new(QueuedCap {
            queue: RefCell::new(Queue::Waiting { calls: Vec::new(), watchers: Vec::new() }),
            source: RefCell::new(source),
        })
    }

    /// Resolves the promise to `cap`: the calls that waited go there, in
    /// order. Later resolutions are ignored; one to itself breaks it.
    pub(crate) fn resolve(&self, cap: Rc<dyn Cap>) {
        let cap = if resolves_to(&cap, self as *const Self as *const ()) { broken(resolved_to_itself()) } else { cap };
        let old = {
            let mut queue = self.queue.borrow_mut();
            if let Queue::Resolved(_) = &*queue {
                return;
            }
            core::mem::replace(&mut *queue, Queue::Resolved(cap.clone()))
        };
        let source = self.source.borrow_mut().take();
        if let Queue::Waiting { calls, watchers } = old {
            for (call, sender) in calls {
                if !sender.is_canceled() {
                    let _ = sender.send(cap.clone().call(call));
                }
            }
            for watcher in watchers {
                let _ = watcher.send(());
            }
        }
        drop(source);
    }

    /// What calls go to once resolved: past every promise resolved since.
    fn resolution(&self) -> Option<Rc<dyn Cap>> {
        match &*self.queue.borrow() {
            Queue::Resolved(cap) => Some(cap.clone()),
            Queue::Waiting { .. } => None,
        }
        .map(innermost)
    }
}

fn dropped() -> Error {
    Error::failed("the promise of a capability was dropped before it resolved".to_string())
}

impl Cap for QueuedCap {
    fn new_call(self: Rc<Self>, interface_id: u64, method_id: u16, size_hint: Option<MessageSize>) -> Box<dyn RequestHook> {
        match self.resolution() {
            Some(cap) => cap.new_call(interface_id, method_id, size_hint),
            None => LocalRequest::boxed(self, interface_id, method_id, size_hint),
        }
    }

    fn call(self: Rc<Self>, call: Call) -> CallOutcome {
        if let Some(cap) = self.resolution() {
            return cap.call(call);
        }
        let receiver = {
            let mut queue = self.queue.borrow_mut();
            let Queue::Waiting { calls, .. } = &mut *queue else { unreachable!("resolved above") };
            let (sender, receiver) = oneshot();
            calls.push((call, sender));
            receiver
        };
        // The call keeps the promise alive until the promise resolves.
        let promise = self;
        let completion = Promise::from_future(async move {
            let delivered = receiver.await;
            drop(promise);
            match delivered {
                Ok(outcome) => outcome.completion.await,
                Err(_) => Err(dropped()),
            }
        });
        CallOutcome { completion, pipeline: None }
    }

    fn state(&self) -> CapState {
        match &*self.queue.borrow() {
            Queue::Resolved(cap) => CapState::Resolved(cap.clone()),
            Queue::Waiting { .. } => CapState::Unresolved,
        }
    }

    fn when_more_resolved(&self) -> Promise<(), Error> {
        match &mut *self.queue.borrow_mut() {
            Queue::Resolved(_) => Promise::ok(()),
            Queue::Waiting { watchers, .. } => {
                let (sender, receiver) = oneshot();
                watchers.push(sender);
                Promise::from_future(async move { receiver.await.map_err(|_| dropped()) })
            }
        }
    }

    fn as_any(&self) -> &dyn Any {
        self
    }
}
