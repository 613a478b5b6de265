fn main() -> Result<(), tolvane_build::Error> {
    tolvane_build::compile(&["calculator.capnp"], &[] as &[&str])
}
