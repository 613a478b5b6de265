fn main() {
    let result = tolvane_build::CompilerCommand::new()
        .src_prefix("../schemas")
        .file("../schemas/shop.capnp")
        .run();
    if let Err(error) = result {
        eprintln!("tolvane-consumer build: {}", error);
        std::process::exit(1);
    }
}
