//! A connection's four tables (questions asked, answers owed, capabilities
//! exported and imported) and its embargoes, with what each entry holds.

use std::collections::HashMap;
use std::rc::{Rc, Weak};

use super::caps::{ImportCap, PromiseCap, QuestionState};
use crate::capability::{CallState, Cap, QueuedCap};
use crate::hooks::PipelineHook;
use crate::Error;

/// Ids this side chooses (questions, exports, embargoes): the lowest free
/// one is used again first, as the protocol suggests.
pub(crate) struct IdTable<T> {
    slots: Vec<Option<T>>,
    free: std::collections::BinaryHeap<core::cmp::Reverse<u32>>,
    len: usize,
}

impl<T> Default for IdTable<T> {
    fn default() -> IdTable<T> {
        IdTable { slots: Vec::new(), free: Default::default(), len: 0 }
    }
}

impl<T> IdTable<T> {
    pub(crate) fn insert(&mut self, value: T) -> u32 {
        self.len += 1;
        match self.free.pop() {
            Some(core::cmp::Reverse(id)) => {
                self.slots[id as usize] = Some(value);
                id
            }
            None => {
                self.slots.push(Some(value));
                (self.slots.len() - 1) as u32
            }
        }
    }
    pub(crate) fn get(&self, id: u32) -> Option<&T> {
        self.slots.get(id as usize).and_then(Option::as_ref)
    }
    pub(crate) fn get_mut(&mut self, id: u32) -> Option<&mut T> {
        self.slots.get_mut(id as usize).and_then(Option::as_mut)
    }
    pub(crate) fn remove(&mut self, id: u32) -> Option<T> {
        let value = self.slots.get_mut(id as usize).and_then(Option::take)?;
        self.len -= 1;
        self.free.push(core::cmp::Reverse(id));
        Some(value)
    }
    pub(crate) fn len(&self) -> usize {
        self.len
    }
    pub(crate) fn drain(&mut self) -> Vec<T> {
        self.free.clear();
        self.len = 0;
        core::mem::take(&mut self.slots).into_iter().flatten().collect()
    }
}

pub(crate) struct Question {
    pub(crate) state: Weak<QuestionState>,
    pub(crate) awaiting_return: bool,
    /// The Finish was sent: nothing local refers to the question any more.
    pub(crate) finished: bool,
    /// Exports sent in the call's params, released when the Return says so.
    pub(crate) param_exports: Vec<u32>,
}

pub(crate) struct Answer {
    /// Calls the peer pipelines on the answer go here.
    pub(crate) pipeline: Option<Box<dyn PipelineHook>>,
    pub(crate) returned: bool,
    /// Exports sent in the results, released when the Finish says so.
    pub(crate) result_exports: Vec<u32>,
    /// The Finish arrived (with its releaseResultCaps) before the Return
    /// was sent.
    pub(crate) finish: Option<bool>,
    /// For a call sent with sendResultsTo.yourself: its state, whose
    /// results a Return with takeFromOtherQuestion names.
    pub(crate) redirected: Option<Rc<CallState>>,
}

pub(crate) struct Export {
    pub(crate) refcount: u32,
    pub(crate) cap: Rc<dyn Cap>,
    pub(crate) key: *const (),
}

pub(crate) struct Import {
    /// Times the peer sent the id since this side last released it.
    pub(crate) refcount: u32,
    pub(crate) cap: Weak<ImportCap>,
    pub(crate) promise: Option<Weak<PromiseCap>>,
}

pub(crate) struct Embargo {
    pub(crate) queue: Rc<QueuedCap>,
    pub(crate) replacement: Rc<dyn Cap>,
}

#[derive(Default)]
pub(crate) struct State {
    pub(crate) questions: IdTable<Question>,
    pub(crate) answers: HashMap<u32, Answer>,
    pub(crate) exports: IdTable<Export>,
    pub(crate) export_ids: HashMap<*const (), u32>,
    pub(crate) imports: HashMap<u32, Import>,
    pub(crate) embargoes: IdTable<Embargo>,
    pub(crate) ended: Option<Error>,
}
