@0xc7a3e0d1b2f40001;
# The module of this file is crate::a_b_capnp; the file stays a.b_capnp.rs.
struct Thing {
  value @0 :UInt32;
  next @1 :Thing;
}
