//! The calculator of Cap'n Proto's C++ samples (`calculator.capnp`, from
//! the C++ repository's `c++/samples`), served and used over tolvane's
//! two-party RPC by the programs `calculator-server` and
//! `calculator-client`, which take the C++ programs' command lines and do
//! what they do.

pub mod calculator_capnp {
    include!(concat!(env!("OUT_DIR"), "/calculator_capnp.rs"));
}

use core::future::Future;
use core::pin::Pin;
use core::task::{Context, Poll};

/// Runs the futures side by side; their outputs in order, or the first
/// error.
pub async fn join_all<T>(futures: Vec<Pin<Box<dyn Future<Output = capnp::Result<T>>>>>) -> capnp::Result<Vec<T>> {
    let mut pending: Vec<Option<Pin<Box<dyn Future<Output = capnp::Result<T>>>>>> = futures.into_iter().map(Some).collect();
    let mut outputs: Vec<Option<T>> = pending.iter().map(|_| None).collect();
    core::future::poll_fn(move |cx: &mut Context<'_>| {
        for (slot, output) in pending.iter_mut().zip(outputs.iter_mut()) {
            if let Some(future) = slot {
                if let Poll::Ready(result) = future.as_mut().poll(cx) {
                    *slot = None;
                    match result {
                        Ok(value) => *output = Some(value),
                        Err(e) => return Poll::Ready(Err(e)),
                    }
                }
            }
        }
        if pending.iter().all(Option::is_none) {
            Poll::Ready(Ok(outputs.iter_mut().map(|o| o.take().expect("every future is done")).collect()))
        } else {
            Poll::Pending
        }
    })
    .await
}
