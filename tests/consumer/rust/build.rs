fn main() -> Result<(), tolvane_build::Error> {
    tolvane_build::compile(&["../schemas/shop.capnp"], &["../schemas"])
}
