//! Application and user-profile messages. The modules are generated from
//! `schemas/application.capnp` and `schemas/profile.capnp` by the build step.

pub mod application_capnp {
    include!(concat!(env!("OUT_DIR"), "/application_capnp.rs"));
}

pub mod profile_capnp {
    include!(concat!(env!("OUT_DIR"), "/profile_capnp.rs"));
}
