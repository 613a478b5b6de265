fn main() -> Result<(), tolvane_build::Error> {
    tolvane_build::compile(
        &["../schemas/carsales.capnp", "../schemas/catrank.capnp", "../schemas/eval.capnp"],
        &[] as &[&str],
    )
}
