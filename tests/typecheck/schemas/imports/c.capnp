# Reached from a.capnp only through an alias in b.capnp.
@0xe8d1b7a3c5f20941;
struct Cs { v @0 :Int32; }
