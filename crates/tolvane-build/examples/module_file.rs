//! The build script of a crate whose schemas are in `schemas/`, placed
//! under the module `generated`, with a module file that declares them. As
//! `build.rs`, with this line at the crate root (`src/lib.rs` or
//! `src/main.rs`, outside any module):
//!
//! ```ignore
//! include!(concat!(env!("OUT_DIR"), "/capnp_modules.rs"));
//! ```
//!
//! which declares `crate::generated::shop_capnp` and
//! `crate::generated::common_capnp` (a schema with `$Rust.parentModule`
//! goes where the annotation says).

fn main() {
    let result = tolvane_build::CompilerCommand::new()
        .src_prefix("schemas")
        .file("schemas/shop.capnp")
        .file("schemas/common.capnp")
        .import_path("schemas")
        .default_parent_module("generated")
        .module_file("capnp_modules.rs")
        .run();
    if let Err(error) = result {
        eprintln!("{}", error);
        std::process::exit(1);
    }
}
