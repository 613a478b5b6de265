//! Capabilities in one process, through the generated module of
//! hand_written/sample.capnp: calls reach servers through their clients
//! and their superclasses' clients, errors keep their text and kind, a
//! dropped call drops the server's future, the last client dropped drops
//! the server, and a stream's calls run one after another.

#[allow(dead_code, unused_imports, clippy::all)]
pub mod sample_capnp {
    include!("../../../tolvane/tests/goldens/runtime_sample/sample_capnp.rs");
}

use core::cell::{Cell, RefCell};
use core::future::Future;
use std::rc::Rc;

use capnp::capability::{new_client, FromClientHook};
use capnp::traits::HasTypeId;
use capnp::event_loop::EventLoop;
use capnp::{Error, ErrorKind};
use sample_capnp::{painter, store};

/// What a painter server saw and did.
#[derive(Default)]
struct Log {
    events: RefCell<Vec<String>>,
    dropped: Cell<bool>,
}

impl Log {
    fn push(&self, event: impl Into<String>) {
        self.events.borrow_mut().push(event.into());
    }
    fn take(&self) -> Vec<String> {
        core::mem::take(&mut *self.events.borrow_mut())
    }
}

/// Paints the shape named "square" ok and "busy" as an overloaded error,
/// never returns for "forever", and strokes with a turn of the event loop
/// between a stroke's start and end.
struct Canvas(Rc<Log>);

impl Drop for Canvas {
    fn drop(&mut self) {
        self.0.dropped.set(true);
    }
}

/// Set when dropped (with the future that holds it).
struct Guard(Rc<Log>, &'static str);

impl Drop for Guard {
    fn drop(&mut self) {
        self.0.push(self.1);
    }
}

/// Pending once: the rest of the task runs in a later turn of the loop.
async fn yield_now() {
    let mut yielded = false;
    core::future::poll_fn(|cx| {
        if yielded {
            core::task::Poll::Ready(())
        } else {
            yielded = true;
            cx.waker().wake_by_ref();
            core::task::Poll::Pending
        }
    })
    .await
}

impl painter::Server for Canvas {
    fn paint(self: Rc<Self>, params: painter::PaintParams, mut results: painter::PaintResults) -> impl Future<Output = Result<(), Error>> + 'static {
        async move {
            let name = params.get()?.get_shape()?.get_name()?.to_string()?;
            self.0.push(format!("paint {name}"));
            match &name[..] {
                "busy" => Err(Error::overloaded("busy painting".to_string())),
                "forever" => {
                    let _guard = Guard(self.0.clone(), "paint forever dropped");
                    core::future::pending().await
                }
                _ => {
                    results.get().set_ok(name == "square");
                    Ok(())
                }
            }
        }
    }

    fn stroke(self: Rc<Self>, params: painter::StrokeParams) -> impl Future<Output = Result<(), Error>> + 'static {
        async move {
            let name = params.get()?.get_name()?.to_string()?;
            self.0.push(format!("stroke {name} starts"));
            yield_now().await;
            self.0.push(format!("stroke {name} ends"));
            Ok(())
        }
    }
}

impl store::Server<capnp::text::Owned> for Canvas {}

/// Paints nothing: every method is the generated default.
struct Blank;

impl painter::Server for Blank {}

fn paint(client: &painter::Client, name: &str) -> capnp::capability::RemotePromise<painter::paint_results::Owned> {
    let mut request = client.paint_request();
    request.get().init_shape().set_name(name);
    request.send()
}

const PAINTER: u64 = <painter::Client as HasTypeId>::TYPE_ID;

fn error_of<T>(result: capnp::Result<T>) -> Error {
    match result {
        Ok(_) => panic!("expected an error"),
        Err(e) => e,
    }
}

#[test]
fn calls_reach_the_server_through_its_client_and_its_superclass() {
    let log = Rc::new(Log::default());
    let store: store::Client<capnp::text::Owned> = new_client(Canvas(log.clone()));
    let painter: painter::Client = store.clone().cast_to();
    let ok = EventLoop::new().block_on(async {
        let response = paint(&painter, "square").promise.await?;
        capnp::Result::Ok(response.get()?.get_ok())
    });
    assert!(ok.unwrap());
    assert_eq!(log.take(), ["paint square"]);
}

#[test]
fn errors_reach_the_caller_with_their_text_and_kind() {
    let log = Rc::new(Log::default());
    let canvas: painter::Client = new_client(Canvas(log.clone()));
    let blank: painter::Client = new_client(Blank);
    let mut event_loop = EventLoop::new();
    let cases: Vec<(&str, capnp::Result<()>, ErrorKind, &str)> = vec![
        ("an error the server returns", event_loop.block_on(async { paint(&canvas, "busy").promise.await.map(|_| ()) }), ErrorKind::Overloaded, "busy painting"),
        (
            "a method the server does not override",
            event_loop.block_on(async {
                let mut request = blank.stroke_request();
                request.get().set_name("line");
                request.send().await
            }),
            ErrorKind::Unimplemented,
            "method painter::Server::stroke not implemented",
        ),
        (
            "a method the interface does not have",
            event_loop.block_on(async {
                canvas.client.new_call::<capnp::any_pointer::Owned, capnp::any_pointer::Owned>(PAINTER, 9, None).send().promise.await.map(|_| ())
            }),
            ErrorKind::Unimplemented,
            "Method not implemented.",
        ),
        (
            "an interface the server does not implement",
            event_loop.block_on(async {
                let not_a_store: store::Client<capnp::text::Owned> = blank.clone().cast_to();
                not_a_store.client.new_call::<capnp::any_pointer::Owned, capnp::any_pointer::Owned>(0x1234, 0, None).send().promise.await.map(|_| ())
            }),
            ErrorKind::Unimplemented,
            "Method not implemented.",
        ),
    ];
    for (what, result, kind, text) in cases {
        let error = error_of(result);
        assert_eq!((error.kind, &error.extra[..]), (kind, text), "{what}");
    }
}

#[test]
fn a_dropped_call_drops_the_servers_future_and_the_last_client_the_server() {
    let log = Rc::new(Log::default());
    let canvas: painter::Client = new_client(Canvas(log.clone()));
    let mut event_loop = EventLoop::new();
    let call = paint(&canvas, "forever");
    event_loop.run_until_stalled();
    assert_eq!(log.take(), ["paint forever"]);
    drop(call);
    event_loop.run_until_stalled();
    assert_eq!(log.take(), ["paint forever dropped"]);

    let other = canvas.clone();
    drop(canvas);
    assert!(!log.dropped.get(), "a client is left");
    drop(other);
    event_loop.run_until_stalled();
    assert!(log.dropped.get(), "the last client is gone");
}

#[test]
fn a_streams_calls_run_one_after_another_and_calls_after_them_wait() {
    let log = Rc::new(Log::default());
    let canvas: painter::Client = new_client(Canvas(log.clone()));
    let mut event_loop = EventLoop::new();
    let mut sent = Vec::new();
    for name in ["a", "b"] {
        let mut request = canvas.stroke_request();
        request.get().set_name(name);
        sent.push(request.send());
    }
    let painted = paint(&canvas, "after");
    event_loop.block_on(async {
        for stroke in sent {
            stroke.await.unwrap();
        }
        painted.promise.await.unwrap();
    });
    assert_eq!(log.take(), ["stroke a starts", "stroke a ends", "stroke b starts", "stroke b ends", "paint after"]);
}

#[test]
fn when_resolved_is_ready_for_a_server_and_fails_for_a_broken_capability() {
    let canvas: painter::Client = new_client(Canvas(Rc::new(Log::default())));
    let mut event_loop = EventLoop::new();
    assert!(event_loop.block_on(canvas.client.when_resolved()).is_ok());
    // A capability in the results of a call that failed is broken.
    let mut request = canvas.client.new_call::<capnp::any_pointer::Owned, capnp::any_pointer::Owned>(PAINTER, 0, None);
    request.get().init_as::<painter::paint_params::Builder<'_>>().init_shape().set_name("busy");
    let failed = request.send();
    let pipelined: painter::Client = FromClientHook::new(failed.pipeline.get_pointer_field(0).as_cap());
    assert_eq!(error_of(event_loop.block_on(pipelined.client.when_resolved())).kind, ErrorKind::Overloaded);
}
