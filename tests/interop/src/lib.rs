//! vesk-package's interfaces, served and called: the servers, and one table
//! of cases that a client runs against a server wherever it is (in the same
//! process, across a connection in it, in a C++ peer that serves the same
//! way). `cpp/vesk-peer.c++` is the C++ peer: it serves as `VeskServer`
//! here does, and runs the same cases, by name, as a client.

#[allow(dead_code, unused_imports, clippy::all)]
pub mod application_capnp {
    include!("../../../tolvane/tests/goldens/vesk_package/application_capnp.rs");
}

pub mod cases;
pub mod server;

use core::future::Future;
use core::pin::Pin;

/// A case's future.
pub type Check = Pin<Box<dyn Future<Output = capnp::Result<()>>>>;

/// Fails with `what` unless `ok`.
pub fn ensure(ok: bool, what: impl FnOnce() -> String) -> capnp::Result<()> {
    if ok {
        Ok(())
    } else {
        Err(capnp::Error::failed(what()))
    }
}
