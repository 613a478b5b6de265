//! The build script of a crate whose schemas are in `schemas/`: one call.
//! As `build.rs`, with the modules declared at the crate root:
//!
//! ```ignore
//! pub mod shop_capnp {
//!     include!(concat!(env!("OUT_DIR"), "/shop_capnp.rs"));
//! }
//! pub mod common_capnp {
//!     include!(concat!(env!("OUT_DIR"), "/common_capnp.rs"));
//! }
//! ```
//!
//! (`cargo run --example one_call` runs it outside Cargo's build: it needs
//! `OUT_DIR` then, and says so.)

fn main() -> Result<(), tolvane_build::Error> {
    tolvane_build::compile(&["schemas/shop.capnp", "schemas/common.capnp"], &["schemas"])
}
