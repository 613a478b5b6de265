fn main() -> Result<(), tolvane_build::Error> {
    tolvane_build::compile(&["../bench.capnp"], &[] as &[&str])
}
