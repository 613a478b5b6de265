//! The RPC benchmark's Rust side, over tolvane-runtime's two-party RPC:
//!
//!     rpc-bench-rust serve ADDRESS               serves an Echo at ADDRESS
//!     rpc-bench-rust client ADDRESS CALLS FLIGHT  makes CALLS calls of echo,
//!                                                  FLIGHT at a time, after a
//!                                                  warm-up; prints
//!                                                  "calls_per_second N"
//!
//! The C++ side (bench/rpc/cpp/rpc_bench.c++) does the same.

pub mod bench_capnp {
    include!(concat!(env!("OUT_DIR"), "/bench_capnp.rs"));
}

use core::cell::Cell;
use core::future::Future;
use core::pin::Pin;
use core::task::Poll;
use std::time::Instant;

use bench_capnp::echo;
use capnp::capability::{new_client, Rc};
use capnp::event_loop::{io, EventLoop};
use capnp::rpc::Connection;

struct EchoImpl;

impl echo::Server for EchoImpl {
    fn echo(self: Rc<Self>, params: echo::EchoParams, mut results: echo::EchoResults) -> impl Future<Output = Result<(), capnp::Error>> + 'static {
        let value = params.get().map(|p| p.get_value());
        async move {
            results.get().set_value(value?);
            Ok(())
        }
    }
}

/// Calls echo until `left` runs out, one call at a time.
async fn worker(echo: echo::Client, left: Rc<Cell<u64>>) -> capnp::Result<()> {
    while left.get() > 0 {
        let value = left.get();
        left.set(value - 1);
        let mut request = echo.echo_request();
        request.get().set_value(value);
        let response = request.send().promise.await?;
        assert_eq!(response.get()?.get_value(), value);
    }
    Ok(())
}

async fn calls(echo: &echo::Client, count: u64, flight: u64) -> capnp::Result<()> {
    let left = Rc::new(Cell::new(count));
    let mut workers: Vec<Option<Pin<Box<dyn Future<Output = capnp::Result<()>>>>>> =
        (0..flight).map(|_| Some(Box::pin(worker(echo.clone(), left.clone())) as Pin<Box<dyn Future<Output = _>>>)).collect();
    core::future::poll_fn(|cx| {
        for slot in workers.iter_mut() {
            if let Some(worker) = slot {
                if let Poll::Ready(done) = worker.as_mut().poll(cx) {
                    done?;
                    *slot = None;
                }
            }
        }
        if workers.iter().all(Option::is_none) {
            Poll::Ready(Ok(()))
        } else {
            Poll::Pending
        }
    })
    .await
}

fn main() {
    let args: Vec<String> = std::env::args().collect();
    let mut event_loop = EventLoop::new();
    match (args.get(1).map(String::as_str), args.len()) {
        (Some("serve"), 3) => {
            let listener = io::listen(&args[2]).expect("listen");
            println!("listening");
            let echo: echo::Client = new_client(EchoImpl);
            event_loop.block_on(capnp::rpc::serve(&listener, echo.client)).expect("serve");
        }
        (Some("client"), 5) => {
            let count: u64 = args[3].parse().expect("CALLS");
            let flight: u64 = args[4].parse().expect("FLIGHT");
            let connection = Connection::new(io::connect(&args[2]).expect("connect"), None);
            let echo: echo::Client = connection.bootstrap();
            event_loop.block_on(calls(&echo, count / 10 + flight, flight)).expect("warm-up");
            let start = Instant::now();
            event_loop.block_on(calls(&echo, count, flight)).expect("calls");
            println!("calls_per_second {}", (count as f64 / start.elapsed().as_secs_f64()) as u64);
        }
        _ => {
            eprintln!("usage: rpc-bench-rust serve ADDRESS | client ADDRESS CALLS FLIGHT");
            std::process::exit(2);
        }
    }
}
