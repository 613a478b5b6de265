# The record of evolution_v1.capnp grown by a data field with a default, a
# pointer field and a union: older messages read by newer code, newer ones
# by older code.
@0xb7c81f3a5d2e6046;

struct Record {
  id @0 :UInt32;
  name @1 :Text;
  flags @2 :List(Bool);
  score @3 :Int64 = 7;
  tags @4 :List(Text);
  ratio @5 :Float32 = 0.5;
}

struct Envelope {
  records @0 :List(Record);
  single @1 :Record;
  count @2 :UInt8 = 3;
}
