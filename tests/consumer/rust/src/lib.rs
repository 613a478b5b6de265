//! The module generated from ../schemas/shop.capnp by the build script.

pub mod shop_capnp {
    include!(concat!(env!("OUT_DIR"), "/shop_capnp.rs"));
}
