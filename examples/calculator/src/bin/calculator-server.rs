//! Serves a Calculator at an address, as the C++ sample's server does:
//! `calculator-server ADDRESS[:PORT]` (`*` for every local address, the
//! port chosen when left out, or `unix:PATH`).

use std::io::Write;

use capnp::event_loop::{io, EventLoop};

fn main() {
    let args: Vec<String> = std::env::args().collect();
    if args.len() != 2 {
        eprintln!(
            "usage: {} ADDRESS[:PORT]\nRuns the server bound to the given address/port.\nADDRESS may be '*' to bind to all local addresses.\n:PORT may be omitted to choose a port automatically.",
            args[0]
        );
        std::process::exit(1);
    }
    let listener = match io::listen(&args[1]) {
        Ok(listener) => listener,
        Err(e) => {
            eprintln!("{}: cannot listen on {}: {e}", args[0], args[1]);
            std::process::exit(1);
        }
    };
    match listener.port() {
        0 => println!("Listening on Unix socket..."),
        port => println!("Listening on port {port}..."),
    }
    let _ = std::io::stdout().flush();
    let calculator = ::calculator::new_calculator();
    let served = EventLoop::new().block_on(capnp::rpc::serve(&listener, calculator.client));
    if let Err(e) = served {
        eprintln!("{}: accepting a connection failed: {e}", args[0]);
        std::process::exit(1);
    }
}
