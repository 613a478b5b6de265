# A plain enum with a renamed enumerant and a camel-case one, and an empty
# enum (no repr, only the catch-all arm).
@0xd5e1c3a7b9f2046b;
using Rust = import "/rust.capnp";
enum Color @0x9eb32e19f86ee174 {
  red @0;
  dataType @1;
  third @2 $Rust.name("renamed");
}
enum Nothing @0xa000000000000001 {}
