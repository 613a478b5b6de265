//! A two-party connection facing a peer that breaks the protocol: one table
//! of message sequences a peer sends to a connection serving a painter,
//! each with how the connection answers (the Abort that ends it and says
//! why, a Return, an Unimplemented echo), and a peer that disconnects while
//! a call is in flight.

#![cfg(feature = "rpc")]

#[allow(dead_code, unused_imports, clippy::all)]
pub mod sample_capnp {
    include!("../../../tolvane/tests/goldens/runtime_sample/sample_capnp.rs");
}

#[allow(dead_code, unused_imports, clippy::all)]
mod rpc {
    pub mod rpc_capnp {
        include!("../../../tolvane/tests/goldens/runtime_rpc/rpc_capnp.rs");
    }
}

use core::future::Future;
use std::io::{Read, Write};
use std::os::unix::net::UnixStream;
use std::rc::Rc;

use capnp::capability::new_client;
use capnp::event_loop::EventLoop;
use capnp::message::{self, ReaderOptions};
use capnp::rpc::{Connection, Options, Side};
use capnp::traits::HasTypeId;
use capnp::{serialize, Error, ErrorKind};
use rpc::rpc_capnp::{exception, message as rpc_message, return_};
use sample_capnp::painter;

const PAINTER: u64 = <painter::Client as HasTypeId>::TYPE_ID;

/// Paints a shape named "quick" at once and any other forever, so that
/// calls stay in flight with their params (and the capabilities in them).
struct Slow;

impl painter::Server for Slow {
    fn paint(self: Rc<Self>, params: painter::PaintParams, _: painter::PaintResults) -> impl Future<Output = Result<(), Error>> + 'static {
        async move {
            if params.get()?.get_shape()?.get_name()?.to_str()? == "quick" {
                return Ok(());
            }
            let _kept = params;
            core::future::pending().await
        }
    }
}

type Build = fn(rpc_message::Builder<'_>);

fn bytes(build: Build) -> Vec<u8> {
    let mut message = message::Builder::new_default();
    build(message.init_root());
    serialize::write_message_to_words(&message)
}

fn bootstrap(m: rpc_message::Builder<'_>) {
    m.init_bootstrap().set_question_id(0);
}

/// A call to paint on the bootstrap capability (a promised answer of
/// question 0) as question `id`, with descriptors of the peer's exports
/// `ids` in its params.
fn paint_call(m: rpc_message::Builder<'_>, id: u32, ids: &[u32]) {
    let mut call = m.init_call();
    call.set_question_id(id);
    call.set_interface_id(PAINTER);
    call.set_method_id(0);
    call.reborrow().init_target().init_promised_answer().set_question_id(0);
    let params = call.init_params();
    let mut table = params.init_cap_table(ids.len() as u32);
    for (i, id) in ids.iter().enumerate() {
        table.reborrow().get(i as u32).set_sender_hosted(*id);
    }
}

/// How the connection answered the peer.
#[derive(Debug, PartialEq)]
enum Answer {
    /// It ended the connection with an Abort whose reason holds the text.
    Abort(String),
    /// It sent a Return with an exception whose reason holds the text, and
    /// stayed up.
    ReturnError(String),
    /// It echoed a message as unimplemented, and stayed up.
    Unimplemented,
    /// It sent a Return saying the results went elsewhere, and stayed up.
    ReturnedElsewhere,
    /// It ended the connection without an Abort: the peer aborted it.
    Ended,
}

const LIMITS: Options = Options {
    max_message_words: 1 << 16,
    max_calls_in_flight: 4,
    max_questions: 16,
    max_imports: 4,
    max_exports: 16,
    max_outbox_bytes: 1 << 20,
};

/// Sends `messages` to a connection serving a painter, each once the
/// connection has done what it can with those before; how it answered
/// (the last thing it said of note).
fn answer_to(messages: Vec<Vec<u8>>) -> Answer {
    let mut event_loop = EventLoop::new();
    let (server, mut peer) = UnixStream::pair().unwrap();
    peer.set_nonblocking(true).unwrap();
    let painter: painter::Client = new_client(Slow);
    let connection = Connection::with_options(server.into(), Side::Server, Some(painter.client), LIMITS);
    for message in &messages {
        if peer.write_all(message).is_err() {
            break;
        }
        event_loop.run_until_stalled();
    }
    let _ = peer.shutdown(std::net::Shutdown::Write);
    event_loop.run_until_stalled();
    let ended = event_loop.block_on(async {
        core::future::poll_fn(|cx| {
            let closed = core::pin::pin!(connection.closed());
            match closed.poll(cx) {
                core::task::Poll::Ready(result) => core::task::Poll::Ready(Some(result)),
                core::task::Poll::Pending => core::task::Poll::Ready(None),
            }
        })
        .await
    });
    let mut output = Vec::new();
    let _ = peer.read_to_end(&mut output);
    let mut answer = match ended {
        Some(Err(_)) => Answer::Ended,
        _ => Answer::Unimplemented,
    };
    let mut answered = false;
    let mut at = &output[..];
    while !at.is_empty() {
        let Ok(reader) = serialize::read_message(&mut at, ReaderOptions::new()) else { break };
        let root = reader.get_root::<rpc_message::Reader<'_>>().unwrap();
        let reason = |e: exception::Reader<'_>| e.get_reason().unwrap().to_string().unwrap();
        match root.which().unwrap() {
            rpc_message::Which::Abort(e) => return Answer::Abort(reason(e.unwrap())),
            rpc_message::Which::Return(r) => match r.unwrap().which().unwrap() {
                return_::Which::Exception(e) => {
                    answer = Answer::ReturnError(reason(e.unwrap()));
                    answered = true;
                }
                return_::Which::ResultsSentElsewhere(()) => {
                    answer = Answer::ReturnedElsewhere;
                    answered = true;
                }
                _ => {}
            },
            rpc_message::Which::Unimplemented(_) if !answered => answer = Answer::Unimplemented,
            _ => {}
        }
    }
    answer
}

fn abort(text: &str) -> Answer {
    Answer::Abort(text.to_string())
}

#[test]
fn a_peer_that_breaks_the_protocol_is_told_why() {
    let huge = {
        let mut frame = vec![0u8; 8];
        frame[4..8].copy_from_slice(&(1u32 << 20).to_le_bytes());
        frame
    };
    let many_segments = {
        let mut frame = 599u32.to_le_bytes().to_vec();
        frame.resize(8 + 4 * 600, 0);
        frame
    };
    let cases: Vec<(&str, Vec<Vec<u8>>, Answer)> = vec![
        ("a call to an export that does not exist", vec![bytes(|m| {
            let call = m.init_call();
            call.init_target().set_imported_cap(5);
        })], abort("a message to export 5, which does not exist")),
        ("a call to an answer that is not open", vec![bytes(|m| paint_call(m, 1, &[]))], abort("a promised answer names question 0, which is not open")),
        ("a question id still open", vec![bytes(bootstrap), bytes(bootstrap)], abort("question 0 asked while it is still open")),
        ("a Return for a question never asked", vec![bytes(|m| m.init_return().set_answer_id(3))], abort("a Return for question 3, which was not asked")),
        ("a Finish for a question not open", vec![bytes(|m| m.init_finish().set_question_id(9))], abort("a Finish for question 9, which is not open")),
        ("a release of more references than were sent", vec![bytes(bootstrap), bytes(|m| {
            let mut release = m.init_release();
            release.set_id(0);
            release.set_reference_count(2);
        })], abort("release of export 0 by 2, more than its 1 references")),
        ("a Resolve of an import that is not a promise", vec![bytes(bootstrap), bytes(|m| paint_call(m, 1, &[7])), bytes(|m| {
            m.init_resolve().set_promise_id(7);
        })], abort("a Resolve of import 7, which is not a promise")),
        ("a Disembargo for an embargo never made", vec![bytes(|m| {
            let mut disembargo = m.init_disembargo();
            disembargo.reborrow().init_target().set_imported_cap(0);
            disembargo.init_context().set_receiver_loopback(4);
        })], abort("a Disembargo for embargo 4, which does not exist")),
        ("a Disembargo of a target that does not loop back", vec![bytes(bootstrap), bytes(|m| {
            let mut disembargo = m.init_disembargo();
            disembargo.reborrow().init_target().set_imported_cap(0);
            disembargo.init_context().set_sender_loopback(1);
        })], abort("a Disembargo of a target that does not resolve to a capability of the peer")),
        ("more calls in flight than allowed", vec![
            bytes(bootstrap),
            bytes(|m| paint_call(m, 1, &[])),
            bytes(|m| paint_call(m, 2, &[])),
            bytes(|m| paint_call(m, 3, &[])),
            bytes(|m| paint_call(m, 4, &[])),
        ], abort("the peer has more than 4 calls in flight")),
        ("more imports than allowed", vec![bytes(bootstrap), bytes(|m| paint_call(m, 1, &[1, 2, 3, 4, 5]))], abort("the peer exported more than 4 capabilities")),
        ("a message larger than allowed", vec![huge], abort("a message of 1048576 words, more than the limit of 65536")),
        ("a message of too many segments", vec![many_segments], abort("a message of 600 segments, more than 512")),
        ("a stream that ends inside a message", vec![bytes(bootstrap)[..12].to_vec()], abort("the peer's stream ended inside a message")),
        ("a pipelined call whose path leads nowhere", vec![bytes(bootstrap), bytes(|m| {
            paint_call(m, 1, &[]);
        }), bytes(|m| {
            let mut call = m.init_call();
            call.set_question_id(2);
            call.set_interface_id(PAINTER);
            let mut answer = call.reborrow().init_target().init_promised_answer();
            answer.set_question_id(0);
            answer.init_transform(1).get(0).set_get_pointer_field(3);
            call.init_params();
        })], Answer::ReturnError("expected a struct pointer, found a pointer of another kind".to_string())),
        ("a call whose results the callee keeps (sendResultsTo.yourself)", vec![bytes(bootstrap), bytes(|m| {
            let mut call = m.init_call();
            call.set_question_id(1);
            call.set_interface_id(PAINTER);
            call.reborrow().init_target().init_promised_answer().set_question_id(0);
            call.reborrow().init_send_results_to().set_yourself(());
            let params = call.init_params();
            params.get_content().init_as::<painter::paint_params::Builder<'_>>().init_shape().set_name("quick");
        })], Answer::ReturnedElsewhere),
        ("a message of a level this side does not speak", vec![bytes(|m| {
            m.init_provide().set_question_id(1);
        })], Answer::Unimplemented),
        ("an Abort", vec![bytes(|m| m.init_abort().set_reason("enough"))], Answer::Ended),
    ];
    for (what, messages, expected) in cases {
        assert_eq!(answer_to(messages), expected, "{what}");
    }
}

#[test]
fn a_peer_that_disconnects_fails_the_calls_in_flight_as_disconnected() {
    let mut event_loop = EventLoop::new();
    let (client, mut peer) = UnixStream::pair().unwrap();
    let connection = Connection::new(client.into(), None);
    let painter: painter::Client = connection.bootstrap();
    let mut request = painter.paint_request();
    request.get().init_shape().set_name("square");
    let call = request.send();
    event_loop.run_until_stalled();
    // The peer reads the Bootstrap and the Call, and goes.
    let mut read = [0u8; 1024];
    assert!(peer.read(&mut read).unwrap() > 0);
    drop(peer);
    let error = event_loop.block_on(call.promise).err().expect("the call fails");
    assert_eq!(error.kind, ErrorKind::Disconnected, "{error}");
    let closed = event_loop.block_on(connection.closed());
    assert!(closed.is_ok(), "the peer closed between messages: {closed:?}");
}

/// The messages a raw peer reads from a connection, once it has done all it
/// can.
fn read_messages(event_loop: &mut EventLoop, peer: &mut UnixStream) -> Vec<message::Reader<capnp::message::OwnedSegments>> {
    let mut bytes = Vec::new();
    let mut buf = [0u8; 4096];
    // Until the connection has nothing more to write (a full socket holds
    // its writer back until the peer reads).
    loop {
        event_loop.run_until_stalled();
        let before = bytes.len();
        while let Ok(n @ 1..) = peer.read(&mut buf) {
            bytes.extend_from_slice(&buf[..n]);
        }
        if bytes.len() == before {
            break;
        }
    }
    let mut at = &bytes[..];
    let mut messages = Vec::new();
    while !at.is_empty() {
        messages.push(serialize::read_message(&mut at, ReaderOptions::new()).unwrap());
    }
    messages
}

fn send(event_loop: &mut EventLoop, peer: &mut UnixStream, build: impl FnOnce(rpc_message::Builder<'_>)) {
    use capnp::traits::ImbueMut;
    let mut message = message::Builder::new_default();
    // A table for the capability pointers a message built by hand holds:
    // their indexes are what goes out.
    let mut caps = capnp::private::layout::CapTable::new();
    let mut root = message.init_root::<rpc_message::Builder<'_>>();
    root.imbue_mut(&mut caps);
    build(root);
    peer.write_all(&serialize::write_message_to_words(&message)).unwrap();
    event_loop.run_until_stalled();
}

fn resolve_to_promise(m: rpc_message::Builder<'_>, id: u32, to: u32) {
    let mut resolve = m.init_resolve();
    resolve.set_promise_id(id);
    resolve.init_cap().set_sender_promise(to);
}

#[test]
fn promises_the_peer_resolves_to_themselves_or_in_long_chains_end_calls_well() {
    let mut event_loop = EventLoop::new();
    let (ours, mut peer) = UnixStream::pair().unwrap();
    peer.set_nonblocking(true).unwrap();
    let connection = Connection::new(ours.into(), None);
    let painter: painter::Client = connection.bootstrap();
    read_messages(&mut event_loop, &mut peer);
    // The bootstrap capability is the peer's promise 7, which resolves to
    // promise 8, which resolves to itself.
    send(&mut event_loop, &mut peer, |m| {
        let mut ret = m.init_return();
        ret.set_answer_id(0);
        let mut results = ret.init_results();
        results.reborrow().init_cap_table(1).get(0).set_sender_promise(7);
        results.get_content().set_as_capability(Box::new(NoCap));
    });
    send(&mut event_loop, &mut peer, |m| resolve_to_promise(m, 7, 8));
    send(&mut event_loop, &mut peer, |m| resolve_to_promise(m, 8, 8));
    let mut request = painter.paint_request();
    request.get().init_shape().set_name("square");
    let error = event_loop.block_on(request.send().promise).err().expect("the call fails");
    assert_eq!(error.extra, "a promise of a capability resolved to itself");
    // The bootstrap capability resolved (through the promises) to that.
    let resolved = event_loop.block_on(painter.client.when_resolved());
    assert_eq!(resolved.err().map(|e| e.extra), Some("a promise of a capability resolved to itself".to_string()));

    // A chain of three thousand promises, each resolved to the next: a call
    // goes to the last, which the peer hosts.
    let (ours, mut peer) = UnixStream::pair().unwrap();
    peer.set_nonblocking(true).unwrap();
    let connection = Connection::new(ours.into(), None);
    let painter: painter::Client = connection.bootstrap();
    read_messages(&mut event_loop, &mut peer);
    send(&mut event_loop, &mut peer, |m| {
        let mut ret = m.init_return();
        ret.set_answer_id(0);
        let mut results = ret.init_results();
        results.reborrow().init_cap_table(1).get(0).set_sender_promise(0);
        results.get_content().set_as_capability(Box::new(NoCap));
    });
    for id in 0..3000 {
        send(&mut event_loop, &mut peer, |m| resolve_to_promise(m, id, id + 1));
    }
    let mut request = painter.paint_request();
    request.get().init_shape().set_name("square");
    let _call = request.send();
    let messages = read_messages(&mut event_loop, &mut peer);
    let targets: Vec<u32> = messages
        .iter()
        .filter_map(|m| match m.get_root::<rpc_message::Reader<'_>>().unwrap().which().unwrap() {
            rpc_message::Which::Call(call) => match call.unwrap().get_target().unwrap().which().unwrap() {
                rpc::rpc_capnp::message_target::Which::ImportedCap(id) => Some(id),
                _ => None,
            },
            _ => None,
        })
        .collect();
    assert_eq!(targets, [3000]);
}

/// A capability that only stands in a message built by hand.
struct NoCap;

impl capnp::capability::ClientHook for NoCap {
    fn add_ref(&self) -> Box<dyn capnp::capability::ClientHook> {
        Box::new(NoCap)
    }
    fn as_any(&self) -> &dyn core::any::Any {
        self
    }
}
