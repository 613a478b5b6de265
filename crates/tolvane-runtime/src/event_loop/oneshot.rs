//! A value sent once from one task to another on the same thread.

use core::cell::RefCell;
use core::future::Future;
use core::pin::Pin;
use core::task::{Context, Poll, Waker};
use std::rc::Rc;

struct Shared<T> {
    value: Option<T>,
    /// The sender is gone (sent or dropped) / the receiver is gone.
    sender_gone: bool,
    receiver_gone: bool,
    receiver_waker: Option<Waker>,
    sender_waker: Option<Waker>,
}

/// The sending half of [`oneshot`].
pub struct Sender<T> {
    shared: Rc<RefCell<Shared<T>>>,
}

/// The receiving half of [`oneshot`]: a future of the value, or
/// `Err(Canceled)` when the sender is dropped without sending.
pub struct Receiver<T> {
    shared: Rc<RefCell<Shared<T>>>,
}

/// The sender was dropped without sending.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub struct Canceled;

/// A channel for one value.
pub fn oneshot<T>() -> (Sender<T>, Receiver<T>) {
    let shared = Rc::new(RefCell::new(Shared {
        value: None,
        sender_gone: false,
        receiver_gone: false,
        receiver_waker: None,
        sender_waker: None,
    }));
    (Sender { shared: shared.clone() }, Receiver { shared })
}

impl<T> Sender<T> {
    /// Sends the value; gives it back when the receiver is gone.
    pub fn send(self, value: T) -> Result<(), T> {
        let waker = {
            let mut shared = self.shared.borrow_mut();
            if shared.receiver_gone {
                return Err(value);
            }
            shared.value = Some(value);
            shared.receiver_waker.take()
        };
        if let Some(waker) = waker {
            waker.wake();
        }
        Ok(())
    }

    /// Whether the receiver is gone, so that nothing sent would be read.
    pub fn is_canceled(&self) -> bool {
        self.shared.borrow().receiver_gone
    }

    /// Ready once the receiver is gone; a task that works for the receiver
    /// polls it to stop when nobody waits any more.
    pub fn poll_canceled(&mut self, cx: &mut Context<'_>) -> Poll<()> {
        let mut shared = self.shared.borrow_mut();
        if shared.receiver_gone {
            return Poll::Ready(());
        }
        match &mut shared.sender_waker {
            Some(w) => w.clone_from(cx.waker()),
            None => shared.sender_waker = Some(cx.waker().clone()),
        }
        Poll::Pending
    }
}

impl<T> Drop for Sender<T> {
    fn drop(&mut self) {
        let waker = {
            let mut shared = self.shared.borrow_mut();
            shared.sender_gone = true;
            shared.receiver_waker.take()
        };
        if let Some(waker) = waker {
            waker.wake();
        }
    }
}

impl<T> Future for Receiver<T> {
    type Output = Result<T, Canceled>;
    fn poll(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<Result<T, Canceled>> {
        let mut shared = self.shared.borrow_mut();
        if let Some(value) = shared.value.take() {
            return Poll::Ready(Ok(value));
        }
        if shared.sender_gone {
            return Poll::Ready(Err(Canceled));
        }
        match &mut shared.receiver_waker {
            Some(w) => w.clone_from(cx.waker()),
            None => shared.receiver_waker = Some(cx.waker().clone()),
        }
        Poll::Pending
    }
}

impl<T> Drop for Receiver<T> {
    fn drop(&mut self) {
        let (waker, value) = {
            let mut shared = self.shared.borrow_mut();
            shared.receiver_gone = true;
            (shared.sender_waker.take(), shared.value.take())
        };
        // A value never read is dropped outside the borrow: dropping it
        // may drop capabilities, which may send messages.
        drop(value);
        if let Some(waker) = waker {
            waker.wake();
        }
    }
}
