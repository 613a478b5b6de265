//! Serves vesk-package's interfaces, or runs the table of cases against
//! them:
//!
//!     vesk-peer local              the cases against a server in this process
//!     vesk-peer pair               ... across a connection within this process
//!     vesk-peer serve ADDRESS      serves every connection at ADDRESS
//!     vesk-peer client ADDRESS     the cases against the server at ADDRESS
//!
//! ADDRESS is HOST:PORT (HOST alone for a port the system chooses, which
//! `serve` prints as the C++ calculator sample does) or unix:PATH. `client`, `local` and `pair` exit 1
//! when a case fails; a further argument runs only the case of that name.

use std::io::Write;
use std::os::unix::net::UnixStream;

use capnp::event_loop::{io, EventLoop};
use capnp::rpc::Connection;
use interop::application_capnp::manifest_store;
use interop::cases::run_all;
use interop::server::new_server;

fn fail(message: String) -> ! {
    eprintln!("vesk-peer: {message}");
    std::process::exit(2)
}

fn main() {
    let args: Vec<String> = std::env::args().collect();
    let mode = args.get(1).map(String::as_str).unwrap_or("");
    let address = args.get(2).cloned().unwrap_or_default();
    let only = args.get(if mode == "local" || mode == "pair" { 2 } else { 3 }).cloned();
    let mut event_loop = EventLoop::new();
    let failed = match mode {
        "local" => {
            let server = new_server().unwrap_or_else(|e| fail(e.to_string()));
            event_loop.block_on(run_all(server, only.as_deref()))
        }
        "pair" => {
            let (a, b) = UnixStream::pair().unwrap_or_else(|e| fail(e.to_string()));
            let server = new_server().unwrap_or_else(|e| fail(e.to_string()));
            let _serving = Connection::new(a.into(), Some(server.client));
            let client = Connection::new(b.into(), None);
            event_loop.block_on(run_all(client.bootstrap(), only.as_deref()))
        }
        "serve" => {
            let listener = io::listen(&address).unwrap_or_else(|e| fail(format!("cannot listen on {address}: {e}")));
            match listener.port() {
                0 => println!("Listening on Unix socket..."),
                port => println!("Listening on port {port}..."),
            }
            let _ = std::io::stdout().flush();
            let server = new_server().unwrap_or_else(|e| fail(e.to_string()));
            let served = event_loop.block_on(capnp::rpc::serve(&listener, server.client));
            fail(format!("accepting a connection failed: {served:?}"))
        }
        "client" => {
            let stream = io::connect(&address).unwrap_or_else(|e| fail(format!("cannot connect to {address}: {e}")));
            let connection = Connection::new(stream, None);
            let manifests: manifest_store::Client = connection.bootstrap();
            event_loop.block_on(run_all(manifests, only.as_deref()))
        }
        _ => fail("usage: vesk-peer local|pair [CASE] | serve ADDRESS | client ADDRESS [CASE]".to_string()),
    };
    if failed > 0 {
        eprintln!("vesk-peer: {failed} cases failed");
        std::process::exit(1);
    }
}
