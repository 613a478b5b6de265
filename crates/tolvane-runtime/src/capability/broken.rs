//! Broken references: every call on one fails with its error.

use core::any::Any;
use std::rc::Rc;

use super::{Call, CallOutcome, Cap, CapState, LocalRequest, Promise, RequestHook};
use crate::{Error, MessageSize};

pub(crate) struct BrokenCap(Error);

/// A reference whose every call fails with `error`.
pub(crate) fn broken(error: Error) -> Rc<dyn Cap> {
    Rc::new(BrokenCap(error))
}

impl Cap for BrokenCap {
    fn new_call(self: Rc<Self>, interface_id: u64, method_id: u16, size_hint: Option<MessageSize>) -> Box<dyn RequestHook> {
        LocalRequest::boxed(self, interface_id, method_id, size_hint)
    }

    fn call(self: Rc<Self>, call: Call) -> CallOutcome {
        drop(call);
        CallOutcome { completion: Promise::err(self.0.clone()), pipeline: None }
    }

    fn state(&self) -> CapState {
        CapState::Broken(self.0.clone())
    }

    fn as_any(&self) -> &dyn Any {
        self
    }
}
