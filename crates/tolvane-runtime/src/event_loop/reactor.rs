//! Waiting for sockets: `poll(2)` over the file descriptors tasks wait on.

use core::task::Waker;

/// What a task waits for on a file descriptor.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub(crate) enum Interest {
    Read,
    Write,
}

impl Interest {
    fn events(self) -> i16 {
        match self {
            Interest::Read => POLLIN,
            Interest::Write => POLLOUT,
        }
    }
}

// poll(2), as the C library declares it; std links the C library already.
#[repr(C)]
struct PollFd {
    fd: i32,
    events: i16,
    revents: i16,
}

const POLLIN: i16 = 0x001;
const POLLOUT: i16 = 0x004;
const EINTR: i32 = 4;

extern "C" {
    fn poll(fds: *mut PollFd, nfds: u64, timeout: i32) -> i32;
}

struct Waiting {
    fd: i32,
    interest: Interest,
    waker: Waker,
}

/// The file descriptors tasks wait on, each with the waker to wake.
#[derive(Default)]
pub(crate) struct Reactor {
    waiting: Vec<Waiting>,
    fds: Vec<PollFd>,
}

impl Reactor {
    /// Wakes `waker` once `fd` is ready for `interest`. A task that waits
    /// again for the same thing replaces its earlier waker.
    pub(crate) fn register(&mut self, fd: i32, interest: Interest, waker: &Waker) {
        if let Some(w) = self.waiting.iter_mut().find(|w| w.fd == fd && w.interest == interest) {
            w.waker.clone_from(waker);
            return;
        }
        self.waiting.push(Waiting { fd, interest, waker: waker.clone() });
    }

    pub(crate) fn is_waiting(&self) -> bool {
        !self.waiting.is_empty()
    }

    /// Waits until at least one awaited descriptor is ready, or, with
    /// `block` false, only looks; gives the wakers of those that are (a
    /// failed or hung-up descriptor counts as ready: the read or write that
    /// follows reports it).
    pub(crate) fn wait(&mut self, block: bool) -> Vec<Waker> {
        self.fds.clear();
        self.fds.extend(self.waiting.iter().map(|w| PollFd { fd: w.fd, events: w.interest.events(), revents: 0 }));
        loop {
            // SAFETY: `fds` is a live, exclusively borrowed array of
            // `fds.len()` pollfd records, which poll reads and writes only
            // within that length.
            let n = unsafe { poll(self.fds.as_mut_ptr(), self.fds.len() as u64, if block { -1 } else { 0 }) };
            if n >= 0 {
                break;
            }
            let error = std::io::Error::last_os_error();
            assert_eq!(error.raw_os_error(), Some(EINTR), "poll(2) failed: {error}");
        }
        let mut woken = Vec::new();
        let mut i = 0;
        let mut kept = 0;
        while i < self.waiting.len() {
            if self.fds[i].revents != 0 {
                woken.push(self.waiting[i].waker.clone());
            } else {
                self.waiting.swap(kept, i);
                kept += 1;
            }
            i += 1;
        }
        self.waiting.truncate(kept);
        woken
    }
}
