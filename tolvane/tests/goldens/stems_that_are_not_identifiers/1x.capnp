@0xc7a3e0d1b2f40002;
# The module of this file is crate::_1x_capnp; the file stays 1x_capnp.rs.
using AB = import "a.b.capnp";
struct Holder {
  thing @0 :AB.Thing;
  self @1 :Holder;
  kind @2 :Kind;
}
enum Kind { one @0; two @1; }
