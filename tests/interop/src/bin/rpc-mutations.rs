//! A hostile peer: sessions recorded from real clients (the messages a C++
//! client sent to a server), fed to a server's connection with one message
//! of each mutated, many times over. Every session must end in an Abort
//! (that the server sends, or the mutated message is one), or complete (the server reads the end of the
//! stream and ends the connection); a panic ends this program, and a
//! session that takes more than ten seconds is a hang.
//!
//!     rpc-mutations record LISTEN UPSTREAM OUT
//!         relays one connection from LISTEN to UPSTREAM, writing what the
//!         client sends to OUT (how the sessions in sessions/ were made):
//!         each message after the count (u32, little-endian) of messages
//!         the server had sent when the client sent it
//!     rpc-mutations run SESSIONS_DIR MESSAGES [SEED]
//!         feeds MESSAGES mutated messages, one per session run, to the
//!         server each session was recorded from (calculator-*.bin to the
//!         calculator, vesk-*.bin to vesk-package's store), and prints how
//!         the sessions ended
//!
//! The mutations: bits flipped (segment table included), a word replaced by
//! a pointer of random kind and offset, an id or count of the message set
//! out of range, the message repeated until the server's tables are
//! exhausted (a connection here allows 64 calls in flight, imports and
//! exports), cut short, dropped, or swapped with the next.

use std::collections::BTreeMap;
use std::future::Future;
use std::task::Poll;
use std::io::{Read, Write};
use std::net::{TcpListener, TcpStream};
use std::os::unix::net::UnixStream;
use std::path::Path;
use std::sync::atomic::{AtomicU64, Ordering};
use std::sync::Arc;
use std::time::{Duration, Instant};

use capnp::event_loop::{self, EventLoop};
use capnp::message::{self, ReaderOptions};
use capnp::rpc::{Connection, Options, Side};
use capnp::serialize;

#[allow(dead_code, unused_imports, clippy::all)]
mod rpc {
    pub mod rpc_capnp {
        include!("../../../../tolvane/tests/goldens/runtime_rpc/rpc_capnp.rs");
    }
}
use rpc::rpc_capnp::{cap_descriptor, message as rpc_message, message_target};

fn fail(message: String) -> ! {
    eprintln!("rpc-mutations: {message}");
    std::process::exit(2)
}

/// xorshift64*: the same mutations for the same seed.
struct Rng(u64);

impl Rng {
    fn next(&mut self) -> u64 {
        self.0 ^= self.0 >> 12;
        self.0 ^= self.0 << 25;
        self.0 ^= self.0 >> 27;
        self.0.wrapping_mul(0x2545_f491_4f6c_dd1d)
    }
    fn below(&mut self, n: usize) -> usize {
        (self.next() % n.max(1) as u64) as usize
    }
    /// An id or count: small, at a boundary, or anything.
    fn id(&mut self) -> u32 {
        match self.below(6) {
            0 => 0,
            1 => u32::MAX,
            2 => u32::MAX - 1,
            3 => self.below(64) as u32,
            4 => 1 << self.below(32),
            _ => self.next() as u32,
        }
    }
}

/// The length of the framed message at the start of `bytes`, once it is
/// all there.
fn message_len(bytes: &[u8]) -> Option<usize> {
    if bytes.len() < 8 {
        return None;
    }
    let count = u32::from_le_bytes(bytes[..4].try_into().unwrap()) as usize + 1;
    let header = (4 + 4 * count).next_multiple_of(8);
    if header > bytes.len() {
        return None;
    }
    let words: usize = (0..count).map(|i| u32::from_le_bytes(bytes[4 + 4 * i..8 + 4 * i].try_into().unwrap()) as usize).sum();
    Some(header + words * 8).filter(|&end| end <= bytes.len())
}

/// The framed messages of a stream.
fn split_messages(bytes: &[u8]) -> Vec<Vec<u8>> {
    let mut messages = Vec::new();
    let mut at = 0;
    while let Some(len) = message_len(&bytes[at..]) {
        messages.push(bytes[at..at + len].to_vec());
        at += len;
    }
    messages
}

/// The messages of a recorded session, each with the count of messages the
/// server had sent before it.
fn read_session(bytes: &[u8]) -> Vec<(usize, Vec<u8>)> {
    let mut session = Vec::new();
    let mut at = 0;
    while at + 4 <= bytes.len() {
        let seen = u32::from_le_bytes(bytes[at..at + 4].try_into().unwrap()) as usize;
        let Some(len) = message_len(&bytes[at + 4..]) else { break };
        session.push((seen, bytes[at + 4..at + 4 + len].to_vec()));
        at += 4 + len;
    }
    session
}

fn parse(bytes: &[u8]) -> Option<message::Builder> {
    let reader = serialize::read_message(bytes, ReaderOptions::new()).ok()?;
    let root = reader.get_root::<rpc_message::Reader<'_>>().ok()?;
    let mut builder = message::Builder::new_default();
    builder.set_root(root).ok()?;
    Some(builder)
}

fn set_target_ids(mut target: message_target::Builder<'_>, rng: &mut Rng) {
    match target.reborrow().which() {
        Ok(message_target::Which::ImportedCap(_)) => target.set_imported_cap(rng.id()),
        Ok(message_target::Which::PromisedAnswer(Ok(mut answer))) => {
            if rng.below(2) == 0 {
                answer.set_question_id(rng.id());
            } else if let Ok(transform) = answer.get_transform() {
                if !transform.is_empty() {
                    let index = rng.below(transform.len() as usize) as u32;
                    transform.get(index).set_get_pointer_field(rng.id() as u16);
                }
            }
        }
        _ => {}
    }
}

fn set_descriptor_ids(mut descriptor: cap_descriptor::Builder<'_>, rng: &mut Rng) {
    match rng.below(4) {
        0 => descriptor.set_sender_hosted(rng.id()),
        1 => descriptor.set_sender_promise(rng.id()),
        2 => descriptor.set_receiver_hosted(rng.id()),
        _ => {
            let mut answer = descriptor.init_receiver_answer();
            answer.set_question_id(rng.id());
            answer.init_transform(1).get(0).set_get_pointer_field(rng.id() as u16);
        }
    }
}

/// The message with one of its ids or counts out of range, or `None` when
/// it is not a message this knows.
fn mutate_ids(bytes: &[u8], rng: &mut Rng) -> Option<Vec<u8>> {
    let mut builder = parse(bytes)?;
    let root = builder.get_root::<rpc_message::Builder<'_>>().ok()?;
    match root.which().ok()? {
        rpc_message::Which::Call(Ok(mut call)) => match rng.below(5) {
            0 => call.set_question_id(rng.id()),
            1 => set_target_ids(call.get_target().ok()?, rng),
            2 => {
                call.set_interface_id(rng.next());
                call.set_method_id(rng.id() as u16);
            }
            _ => {
                let table = call.reborrow().get_params().ok()?.get_cap_table().ok()?;
                if table.is_empty() {
                    call.set_question_id(rng.id());
                } else {
                    let index = rng.below(table.len() as usize) as u32;
                    set_descriptor_ids(table.get(index), rng);
                }
            }
        },
        rpc_message::Which::Return(Ok(mut ret)) => ret.set_answer_id(rng.id()),
        rpc_message::Which::Finish(Ok(mut finish)) => finish.set_question_id(rng.id()),
        rpc_message::Which::Bootstrap(Ok(mut bootstrap)) => bootstrap.set_question_id(rng.id()),
        rpc_message::Which::Release(Ok(mut release)) => {
            if rng.below(2) == 0 {
                release.set_id(rng.id());
            } else {
                release.set_reference_count(rng.id());
            }
        }
        rpc_message::Which::Resolve(Ok(mut resolve)) => resolve.set_promise_id(rng.id()),
        rpc_message::Which::Disembargo(Ok(disembargo)) => {
            if rng.below(2) == 0 {
                set_target_ids(disembargo.get_target().ok()?, rng);
            } else {
                disembargo.init_context().set_receiver_loopback(rng.id());
            }
        }
        _ => return None,
    }
    Some(serialize::write_message_to_words(&builder))
}

/// The message `count` times, each a new question where it asks one.
fn repeated(bytes: &[u8], count: usize) -> Vec<Vec<u8>> {
    let Some(mut builder) = parse(bytes) else { return vec![bytes.to_vec(); count] };
    let mut copies = Vec::with_capacity(count);
    for i in 0..count {
        if let Ok(root) = builder.get_root::<rpc_message::Builder<'_>>() {
            match root.which() {
                Ok(rpc_message::Which::Call(Ok(mut call))) => call.set_question_id(1000 + i as u32),
                Ok(rpc_message::Which::Bootstrap(Ok(mut bootstrap))) => bootstrap.set_question_id(1000 + i as u32),
                _ => {}
            }
        }
        copies.push(serialize::write_message_to_words(&builder));
    }
    copies
}

/// A session with the message at `index` mutated; the mutation's name.
/// Messages keep the count of server messages they wait for where they are.
fn mutate(session: &[(usize, Vec<u8>)], index: usize, rng: &mut Rng) -> (Vec<(usize, Vec<u8>)>, &'static str) {
    let mut messages = session.to_vec();
    let kind = rng.below(8);
    let (seen, target) = &mut messages[index];
    let seen = *seen;
    let name = match kind {
        0 | 1 => {
            for _ in 0..1 + rng.below(4) {
                let bit = rng.below(target.len() * 8);
                target[bit / 8] ^= 1 << (bit % 8);
            }
            "bits flipped"
        }
        2 => {
            let count = u32::from_le_bytes(target[..4].try_into().unwrap()) as usize + 1;
            let header = (4 + 4 * count).next_multiple_of(8);
            let words = (target.len() - header) / 8;
            if words > 0 {
                let at = header + 8 * rng.below(words);
                let offset = (rng.next() as u32 as u64) & !3;
                let pointer = rng.below(4) as u64 | offset | (rng.next() & 0xffff_ffff_0000_0000);
                target[at..at + 8].copy_from_slice(&pointer.to_le_bytes());
            }
            "pointer redirected"
        }
        3 | 4 => match mutate_ids(target, rng) {
            Some(mutated) => {
                *target = mutated;
                "id out of range"
            }
            None => {
                let bit = rng.below(target.len() * 8);
                target[bit / 8] ^= 1 << (bit % 8);
                "bits flipped"
            }
        },
        5 => {
            let copies = repeated(target, 65 + rng.below(200));
            messages.splice(index..=index, copies.into_iter().map(|copy| (seen, copy)));
            "tables exhausted"
        }
        6 => {
            let keep = rng.below(target.len());
            target.truncate(keep);
            messages.truncate(index + 1);
            "cut short"
        }
        _ => {
            if index + 1 < messages.len() && rng.below(2) == 0 {
                let next = core::mem::take(&mut messages[index + 1].1);
                let this = core::mem::replace(&mut messages[index].1, next);
                messages[index + 1].1 = this;
                "swapped"
            } else {
                messages.remove(index);
                "dropped"
            }
        }
    };
    (messages, name)
}

/// How a session ended.
#[derive(Clone, Copy, PartialEq, Eq, PartialOrd, Ord, Debug)]
enum Ending {
    /// The server sent an Abort.
    Aborted,
    /// The mutated message was an Abort, which ended the connection.
    PeerAborted,
    /// The server read the whole stream and its end.
    Completed,
}

/// The reason of the Abort the server's output ends in, if it does.
fn abort_reason(output: &[u8]) -> Option<String> {
    let last = split_messages(output).pop()?;
    let reader = serialize::read_message(&last[..], ReaderOptions::new()).ok()?;
    match reader.get_root::<rpc_message::Reader<'_>>().ok()?.which().ok()? {
        rpc_message::Which::Abort(exception) => Some(exception.ok()?.get_reason().ok()?.to_string().ok()?),
        _ => None,
    }
}

const LIMITS: Options = Options {
    max_message_words: 1 << 20,
    max_calls_in_flight: 64,
    max_questions: 64,
    max_imports: 64,
    max_exports: 64,
    max_outbox_bytes: 1 << 20,
};

/// What the server sent: the count of its messages, and the last of them.
#[derive(Default)]
struct Output {
    messages: usize,
    bytes: Vec<u8>,
    /// Where the messages not yet counted start in `bytes`, and where the
    /// last counted one starts.
    counted: usize,
    last: usize,
}

impl Output {
    /// Reads what the server wrote so far.
    fn drain(&mut self, peer: &mut UnixStream) {
        let mut buf = [0u8; 8192];
        while let Ok(n @ 1..) = peer.read(&mut buf) {
            self.bytes.extend_from_slice(&buf[..n]);
            while let Some(len) = message_len(&self.bytes[self.counted..]) {
                self.last = self.counted;
                self.counted += len;
                self.messages += 1;
            }
            // Only the last message tells how the session ended.
            if self.last > 1 << 16 {
                self.bytes.drain(..self.last);
                self.counted -= self.last;
                self.last = 0;
            }
        }
    }
}

/// Feeds the messages of a session to a new connection serving
/// `bootstrap`, each once the server has sent as many messages as the
/// recorded client had read before sending it (or has stalled short of
/// that: a mutated session goes other ways); how the session ended (with
/// the Abort's reason).
fn feed(event_loop: &mut EventLoop, bootstrap: capnp::capability::Client, messages: Vec<(usize, Vec<u8>)>) -> (Ending, String) {
    let (server, mut peer) = UnixStream::pair().unwrap_or_else(|e| fail(format!("socketpair: {e}")));
    peer.set_nonblocking(true).unwrap_or_else(|e| fail(format!("socketpair: {e}")));
    let connection = Connection::with_options(server.into(), Side::Server, Some(bootstrap), LIMITS);
    let (closed_sender, mut closed) = event_loop::oneshot();
    let watched = connection.clone();
    event_loop::spawn(async move {
        let _ = closed_sender.send(watched.closed().await);
    });
    let mut output = Output::default();
    'messages: for (seen, message) in &messages {
        while output.messages < *seen {
            let before = output.messages;
            event_loop.run_until_stalled();
            output.drain(&mut peer);
            if output.messages == before {
                break;
            }
        }
        let mut at = 0;
        while at < message.len() {
            match peer.write(&message[at..]) {
                Ok(n) => at += n,
                Err(e) if e.kind() == std::io::ErrorKind::WouldBlock => {
                    event_loop.run_until_stalled();
                    output.drain(&mut peer);
                }
                // The server closed the connection.
                Err(_) => break 'messages,
            }
        }
    }
    let _ = peer.shutdown(std::net::Shutdown::Write);
    let closed = loop {
        event_loop.run_until_stalled();
        output.drain(&mut peer);
        let polled = core::future::poll_fn(|cx| match std::pin::Pin::new(&mut closed).poll(cx) {
            Poll::Pending => Poll::Ready(None),
            Poll::Ready(closed) => Poll::Ready(Some(closed)),
        });
        if let Some(closed) = event_loop.block_on(polled) {
            break closed.unwrap_or_else(|_| fail("the connection's task was dropped".to_string()));
        }
    };
    output.drain(&mut peer);
    match (closed, abort_reason(&output.bytes)) {
        (Ok(()), _) => (Ending::Completed, String::new()),
        (Err(_), Some(reason)) => (Ending::Aborted, reason),
        (Err(e), None) if e.extra.starts_with("the peer aborted the connection") => (Ending::PeerAborted, String::new()),
        (Err(e), None) => fail(format!("a session ended without an Abort: {e}")),
    }
}

fn record(listen: &str, upstream: &str, out: &Path) {
    let listener = TcpListener::bind(listen).unwrap_or_else(|e| fail(format!("listen {listen}: {e}")));
    let (client, _) = listener.accept().unwrap_or_else(|e| fail(format!("accept: {e}")));
    let server = TcpStream::connect(upstream).unwrap_or_else(|e| fail(format!("connect {upstream}: {e}")));
    // Server to client: forwarded, its messages counted once passed on.
    let forwarded = Arc::new(AtomicU64::new(0));
    {
        let forwarded = forwarded.clone();
        let (mut from_server, mut to_client) = (server.try_clone().unwrap(), client.try_clone().unwrap());
        std::thread::spawn(move || {
            let mut pending = Vec::new();
            let mut buf = [0u8; 8192];
            while let Ok(n @ 1..) = from_server.read(&mut buf) {
                pending.extend_from_slice(&buf[..n]);
                let mut complete = 0;
                while let Some(len) = message_len(&pending[complete..]) {
                    complete += len;
                    forwarded.fetch_add(1, Ordering::SeqCst);
                }
                if to_client.write_all(&pending[..complete]).is_err() {
                    break;
                }
                pending.drain(..complete);
            }
        });
    }
    // Client to server: each message recorded with the count of server
    // messages the client could have read before sending it.
    let (mut from_client, mut to_server) = (client, server);
    let mut recorded = Vec::new();
    let mut pending = Vec::new();
    let mut buf = [0u8; 8192];
    while let Ok(n @ 1..) = from_client.read(&mut buf) {
        let seen = forwarded.load(Ordering::SeqCst) as u32;
        pending.extend_from_slice(&buf[..n]);
        while let Some(len) = message_len(&pending) {
            recorded.extend_from_slice(&seen.to_le_bytes());
            recorded.extend_from_slice(&pending[..len]);
            if to_server.write_all(&pending[..len]).is_err() {
                break;
            }
            pending.drain(..len);
        }
    }
    std::fs::write(out, recorded).unwrap_or_else(|e| fail(format!("write {}: {e}", out.display())));
}

fn run(dir: &Path, messages: u64, seed: u64) {
    let mut sessions = Vec::new();
    let mut names: Vec<_> = std::fs::read_dir(dir).unwrap_or_else(|e| fail(format!("{}: {e}", dir.display()))).flatten().map(|e| e.path()).collect();
    names.sort();
    for path in names.iter().filter(|p| p.extension().map_or(false, |e| e == "bin")) {
        let name = path.file_name().unwrap().to_string_lossy().into_owned();
        let bytes = std::fs::read(path).unwrap_or_else(|e| fail(format!("{name}: {e}")));
        let split = read_session(&bytes);
        if split.is_empty() {
            fail(format!("{name} holds no message"));
        }
        sessions.push((name, split));
    }
    if sessions.is_empty() {
        fail(format!("no sessions (*.bin) in {}", dir.display()));
    }

    // A watchdog: a session that does not end is a hang.
    let started = Arc::new(AtomicU64::new(0));
    let clock = Instant::now();
    {
        let started = started.clone();
        std::thread::spawn(move || loop {
            std::thread::sleep(Duration::from_secs(1));
            let since = started.load(Ordering::Relaxed);
            if since != 0 && clock.elapsed().as_secs().saturating_sub(since) > 10 {
                eprintln!("rpc-mutations: a session has run for more than ten seconds: a hang");
                std::process::abort();
            }
        });
    }

    let mut rng = Rng(seed.max(1));
    let mut event_loop = EventLoop::new();
    let mut endings: BTreeMap<(String, &'static str, Ending), u64> = BTreeMap::new();
    let mut fed = 0u64;
    let begin = Instant::now();
    // A fresh server for each session: what one keeps (the store's
    // watchers) does not pile up, and the memory figure is the
    // connections'.
    let bootstrap_of = |name: &str| {
        if name.starts_with("calculator") {
            calculator::new_calculator().client
        } else {
            interop::server::new_server().unwrap_or_else(|e| fail(e.to_string())).client
        }
    };
    // Unmutated, each session completes: the mutations are what the
    // connections refuse.
    for (name, session) in &sessions {
        let (ending, reason) = feed(&mut event_loop, bootstrap_of(name), session.clone());
        if ending != Ending::Completed {
            fail(format!("{name} does not complete unmutated: {reason}"));
        }
    }
    let mut reasons: BTreeMap<String, u64> = BTreeMap::new();
    for i in 0..messages {
        let (name, session) = &sessions[(i % sessions.len() as u64) as usize];
        let index = rng.below(session.len());
        let (mutated, mutation) = mutate(session, index, &mut rng);
        fed += mutated.len() as u64;
        started.store(clock.elapsed().as_secs().max(1), Ordering::Relaxed);
        let (ending, reason) = feed(&mut event_loop, bootstrap_of(name), mutated);
        // Reasons without their numbers, so that alike ones count together.
        let reason: String = reason.chars().map(|c| if c.is_ascii_digit() { '#' } else { c }).collect();
        *reasons.entry(reason).or_default() += 1;
        started.store(0, Ordering::Relaxed);
        *endings.entry((name.clone(), mutation, ending)).or_default() += 1;
    }
    let seconds = begin.elapsed().as_secs_f64();
    println!("{messages} mutated messages in {} sessions of {fed} messages, seed {seed}, {seconds:.1} s:", messages);
    for ((name, mutation, ending), count) in &endings {
        println!("  {name:<24} {mutation:<20} {ending:<10?} {count}");
    }
    println!("Abort reasons, most frequent first:");
    let mut reasons: Vec<_> = reasons.into_iter().filter(|(r, _)| !r.is_empty()).collect();
    reasons.sort_by(|a, b| b.1.cmp(&a.1));
    for (reason, count) in reasons.iter().take(20) {
        println!("  {count:>8}  {reason}");
    }
    let aborted: u64 = endings.iter().filter(|(k, _)| k.2 != Ending::Completed).map(|(_, c)| c).sum();
    let peak = std::fs::read_to_string("/proc/self/status")
        .ok()
        .and_then(|status| status.lines().find(|l| l.starts_with("VmHWM:")).map(|l| l["VmHWM:".len()..].trim().to_string()))
        .unwrap_or_default();
    println!("{aborted} sessions ended in an Abort, {} completed; peak memory {peak}", messages - aborted);
    println!("{messages} mutated messages, no panic, no hang ... ok");
}

fn main() {
    let args: Vec<String> = std::env::args().collect();
    match args.get(1).map(String::as_str) {
        Some("record") if args.len() == 5 => record(&args[2], &args[3], Path::new(&args[4])),
        Some("run") if args.len() == 4 || args.len() == 5 => {
            let messages = args[3].parse().unwrap_or_else(|_| fail(format!("not a count: {}", args[3])));
            let seed = args.get(4).map_or(1, |s| s.parse().unwrap_or_else(|_| fail(format!("not a seed: {s}"))));
            run(Path::new(&args[2]), messages, seed)
        }
        _ => fail("usage: rpc-mutations record LISTEN UPSTREAM OUT | run SESSIONS_DIR MESSAGES [SEED]".to_string()),
    }
}
