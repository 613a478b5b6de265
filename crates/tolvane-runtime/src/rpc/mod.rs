//! Two-party RPC: Cap'n Proto's RPC protocol at level 1 between the two
//! ends of a stream socket (TCP or Unix), in the standard stream framing.
//!
//! A [`Connection`] runs the protocol over a connected socket: it offers an
//! optional bootstrap capability to the peer, gives the peer's bootstrap
//! capability as a client, and carries the calls on every capability either
//! side passes to the other (in params, results, struct fields, lists),
//! with promise pipelining (calls on capabilities in results not returned
//! yet), promises either side resolves later, and the embargoes that keep
//! calls in the order they were made when a promise resolves to an object
//! next to the caller. Its tasks run in the thread's event loop.
//!
//! ```no_run
//! use capnp::event_loop::{io, EventLoop};
//! use capnp::rpc::Connection;
//!
//! let mut event_loop = EventLoop::new();
//! event_loop.block_on(async {
//!     let connection = Connection::new(io::connect("127.0.0.1:45123")?, None);
//!     let peer: capnp::capability::Client = connection.bootstrap();
//!     peer.when_resolved().await?;
//!     Ok::<(), capnp::Error>(())
//! });
//! ```
//!
//! The peer is not trusted: a message that breaks the protocol, or would
//! take the connection past one of its [`Options`], ends the connection
//! with an Abort message that says why; the calls in flight on it fail
//! with that error, and other connections carry on. A peer that
//! disconnects fails the calls in flight with a Disconnected error.
//!
//! The messages are read and written through the modules the generator
//! makes of the protocol's own schemas, `capnp/rpc.capnp` and
//! `capnp/rpc-twoparty.capnp` as Debian installs them.

mod caps;
mod connection;
#[allow(dead_code, unused_imports, unused_variables, clippy::all)]
pub(crate) mod rpc_capnp;
#[allow(dead_code, unused_imports, unused_variables, clippy::all)]
pub(crate) mod rpc_twoparty_capnp;
mod tables;
mod transport;
mod wire;

use core::future::poll_fn;
use std::rc::Rc;

use crate::capability::{cap_of, Client, FromClientHook};
use crate::event_loop::io::{Listener, Stream};
use crate::Result;

pub use rpc_twoparty_capnp::Side;

/// The limits a connection keeps the peer within.
#[derive(Clone, Copy, Debug)]
pub struct Options {
    /// The largest message read, in words (as the traversal limit of each).
    pub max_message_words: usize,
    /// Calls the peer may have open at once (answers not yet finished).
    pub max_calls_in_flight: usize,
    /// Calls this side may have open at once; more fail as overloaded.
    pub max_questions: usize,
    /// Capabilities the peer may have exported to this side.
    pub max_imports: usize,
    /// Capabilities this side exports to the peer.
    pub max_exports: usize,
    /// Bytes waiting to be written past which no further message of the
    /// peer is read, until the peer reads.
    pub max_outbox_bytes: usize,
}

impl Default for Options {
    fn default() -> Options {
        Options {
            max_message_words: 8 * 1024 * 1024,
            max_calls_in_flight: 16 * 1024,
            max_questions: 64 * 1024,
            max_imports: 64 * 1024,
            max_exports: 64 * 1024,
            max_outbox_bytes: 16 * 1024 * 1024,
        }
    }
}

/// One end of a two-party connection.
#[derive(Clone)]
pub struct Connection {
    conn: Rc<connection::Conn>,
    side: Side,
}

impl Connection {
    /// Runs the protocol over `stream`, offering `bootstrap` (if any) to
    /// the peer.
    pub fn new(stream: Stream, bootstrap: Option<Client>) -> Connection {
        Connection::with_options(stream, Side::Client, bootstrap, Options::default())
    }

    /// As `new`, naming which end this is and with other limits.
    pub fn with_options(stream: Stream, side: Side, bootstrap: Option<Client>, options: Options) -> Connection {
        let bootstrap = bootstrap.map(|client| cap_of(&*client.hook));
        Connection { conn: connection::Conn::start(stream, bootstrap, options), side }
    }

    /// Which end of the connection this is.
    pub fn side(&self) -> Side {
        self.side
    }

    /// The capability the peer offers: a promise until the peer answers,
    /// on which calls can be made at once.
    pub fn bootstrap<C: FromClientHook>(&self) -> C {
        C::new(connection::hook_or_broken(Some(self.conn.bootstrap())))
    }

    /// Ready when the connection has ended: `Ok` when the peer closed it
    /// between messages, else the error that ended it.
    pub async fn closed(&self) -> Result<()> {
        poll_fn(|cx| self.conn.poll_closed(cx)).await
    }

    /// Ends the connection, telling the peer.
    pub fn close(&self) {
        self.conn.abort(crate::Error::disconnected("the connection was closed".to_string()));
    }
}

/// Serves `bootstrap` to every connection `listener` accepts, until
/// accepting fails.
pub async fn serve(listener: &Listener, bootstrap: Client) -> std::io::Result<()> {
    loop {
        let stream = listener.accept().await?;
        Connection::with_options(stream, Side::Server, Some(bootstrap.clone()), Options::default());
    }
}
