//! The event loop a program drives: a single-threaded executor for the
//! futures of calls and connections, and a reactor that waits on sockets
//! with `poll(2)`.
//!
//! Capabilities are not `Send` (the generated `Server` traits take
//! `Rc<Self>` and return futures that are not `Send`), so everything runs on
//! one thread. Each thread has one queue of tasks: [`spawn`] adds to it from
//! anywhere on the thread (a call to a local server and a connection's
//! reader are tasks), and [`EventLoop::block_on`] runs the tasks, and waits
//! for sockets when none is ready, until the future it was given is done.
//! Tasks run in the order they became ready, so calls that are started in
//! an order run in that order.
//!
//! ```
//! use capnp::event_loop::{self, EventLoop};
//!
//! let mut event_loop = EventLoop::new();
//! let answer = event_loop.block_on(async {
//!     let (tx, rx) = event_loop::oneshot();
//!     event_loop::spawn(async move {
//!         let _ = tx.send(6 * 7);
//!     });
//!     rx.await
//! });
//! assert_eq!(answer, Ok(42));
//! ```
//!
//! `io` has the sockets (TCP and Unix, listening and connected) whose reads
//! and writes wait in the reactor.

pub mod io;
mod oneshot;
mod reactor;

use core::cell::RefCell;
use core::future::Future;
use core::marker::PhantomData;
use core::pin::Pin;
use core::task::{Context, Poll, Waker};
use std::collections::VecDeque;
use std::rc::Rc;
use std::sync::{Arc, Mutex};
use std::task::Wake;

pub use oneshot::{oneshot, Canceled, Receiver, Sender};
pub(crate) use reactor::Interest;

type Task = Pin<Box<dyn Future<Output = ()> + 'static>>;

/// The ids of the tasks that were woken, in the order they were woken.
/// Wakers may be sent to other threads, so the queue is behind a mutex.
#[derive(Default)]
struct ReadyQueue {
    ids: Mutex<VecDeque<usize>>,
}

impl ReadyQueue {
    fn push(&self, id: usize) {
        self.ids.lock().unwrap_or_else(|e| e.into_inner()).push_back(id);
    }
    fn pop(&self) -> Option<usize> {
        self.ids.lock().unwrap_or_else(|e| e.into_inner()).pop_front()
    }
    fn is_empty(&self) -> bool {
        self.ids.lock().unwrap_or_else(|e| e.into_inner()).is_empty()
    }
    fn len(&self) -> usize {
        self.ids.lock().unwrap_or_else(|e| e.into_inner()).len()
    }
}

struct TaskWaker {
    id: usize,
    queue: Arc<ReadyQueue>,
}

impl Wake for TaskWaker {
    fn wake(self: Arc<Self>) {
        self.queue.push(self.id);
    }
    fn wake_by_ref(self: &Arc<Self>) {
        self.queue.push(self.id);
    }
}

/// The id the future given to `block_on` is woken with.
const MAIN: usize = usize::MAX;

/// The tasks of one thread, with the reactor their sockets wait in.
struct Executor {
    /// Task slots; a slot is `None` while its task is being polled or once
    /// it is done (then its id is in `free`).
    tasks: RefCell<Vec<Option<Task>>>,
    wakers: RefCell<Vec<Waker>>,
    free: RefCell<Vec<usize>>,
    ready: Arc<ReadyQueue>,
    reactor: RefCell<reactor::Reactor>,
}

impl Executor {
    fn new() -> Executor {
        Executor {
            tasks: RefCell::new(Vec::new()),
            wakers: RefCell::new(Vec::new()),
            free: RefCell::new(Vec::new()),
            ready: Arc::new(ReadyQueue::default()),
            reactor: RefCell::new(reactor::Reactor::default()),
        }
    }

    fn spawn(&self, task: Task) {
        let reused = self.free.borrow_mut().pop();
        let id = match reused {
            Some(id) => {
                self.tasks.borrow_mut()[id] = Some(task);
                id
            }
            None => {
                let mut tasks = self.tasks.borrow_mut();
                tasks.push(Some(task));
                let id = tasks.len() - 1;
                self.wakers.borrow_mut().push(Waker::from(Arc::new(TaskWaker { id, queue: self.ready.clone() })));
                id
            }
        };
        self.ready.push(id);
    }

    /// Polls the task `id` once, if it is still there.
    fn run(&self, id: usize) {
        let Some(mut task) = self.tasks.borrow_mut().get_mut(id).and_then(Option::take) else {
            return;
        };
        let waker = self.wakers.borrow()[id].clone();
        let done = task.as_mut().poll(&mut Context::from_waker(&waker)).is_ready();
        if done {
            // Dropped before the slot is reused, and outside any borrow:
            // dropping a task may spawn or wake others.
            drop(task);
            self.free.borrow_mut().push(id);
        } else {
            self.tasks.borrow_mut()[id] = Some(task);
        }
    }

    fn live_tasks(&self) -> usize {
        self.tasks.borrow().len() - self.free.borrow().len()
    }
}

thread_local! {
    static EXECUTOR: Rc<Executor> = Rc::new(Executor::new());
}

fn executor() -> Rc<Executor> {
    EXECUTOR.with(Rc::clone)
}

/// Runs `future` as a task of this thread's event loop: it starts once the
/// loop runs (in `block_on`) and the tasks spawned before it have had
/// their turn.
pub fn spawn<F>(future: F)
where
    F: Future<Output = ()> + 'static,
{
    executor().spawn(Box::pin(future));
}

/// Waits until `fd` is ready for what `interest` names (or has failed or
/// hung up), then wakes the task that waits.
pub(crate) fn wait_for(fd: i32, interest: Interest, waker: &Waker) {
    executor().reactor.borrow_mut().register(fd, interest, waker);
}

/// Drives the tasks of the thread that made it. Not `Send`: it belongs to
/// its thread.
pub struct EventLoop {
    executor: Rc<Executor>,
    not_send: PhantomData<*const ()>,
}

impl Default for EventLoop {
    fn default() -> EventLoop {
        EventLoop::new()
    }
}

impl EventLoop {
    pub fn new() -> EventLoop {
        EventLoop { executor: executor(), not_send: PhantomData }
    }

    /// Runs the loop until `future` is done, and gives its output. The
    /// spawned tasks run meanwhile; those not done when it ends stay queued
    /// for the next call.
    ///
    /// Panics when `future` waits for something that can never happen: no
    /// task ready to run and no socket to wait for.
    pub fn block_on<F: Future>(&mut self, future: F) -> F::Output {
        let mut future = core::pin::pin!(future);
        let main_waker = Waker::from(Arc::new(TaskWaker { id: MAIN, queue: self.executor.ready.clone() }));
        let mut poll_main = true;
        loop {
            if poll_main {
                if let Poll::Ready(output) = future.as_mut().poll(&mut Context::from_waker(&main_waker)) {
                    return output;
                }
            }
            poll_main = self.run_round();
            if poll_main {
                continue;
            }
            let busy = !self.executor.ready.is_empty();
            let waiting = self.executor.reactor.borrow().is_waiting();
            if !busy && !waiting {
                panic!(
                    "the event loop has nothing left to wait for: no task is ready and no socket is awaited \
                     ({} tasks wait for each other or for something dropped)",
                    self.executor.live_tasks()
                );
            }
            if waiting {
                // Sockets are looked at between rounds even while tasks stay
                // ready, so that busy tasks do not starve them.
                self.wake_ready_sockets(!busy);
            }
        }
    }

    /// Runs the tasks and looks at the sockets until no task is ready and
    /// no awaited socket is: everything the thread's tasks can do without
    /// waiting is done.
    pub fn run_until_stalled(&mut self) {
        loop {
            // No main future here: a stale wake of one is nothing to do.
            self.run_round();
            if self.executor.ready.is_empty() && !self.wake_ready_sockets(false) {
                return;
            }
        }
    }

    /// Runs every task that is ready now, once; gives whether the main
    /// future of `block_on` was woken meanwhile.
    fn run_round(&mut self) -> bool {
        let executor = &self.executor;
        let mut woke_main = false;
        let round = executor.ready.len();
        for _ in 0..round {
            match executor.ready.pop() {
                Some(MAIN) => woke_main = true,
                Some(id) => executor.run(id),
                None => break,
            }
        }
        woke_main
    }

    /// Wakes the tasks whose sockets are ready, waiting for one when
    /// `block`; gives whether any was.
    fn wake_ready_sockets(&mut self, block: bool) -> bool {
        let woken = self.executor.reactor.borrow_mut().wait(block);
        let any = !woken.is_empty();
        for waker in woken {
            waker.wake();
        }
        any
    }
}
