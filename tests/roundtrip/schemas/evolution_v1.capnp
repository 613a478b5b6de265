# A record as an older program knew it (evolution_v2.capnp adds fields).
@0xb7c81f3a5d2e6045;

struct Record {
  id @0 :UInt32;
  name @1 :Text;
  flags @2 :List(Bool);
}

struct Envelope {
  records @0 :List(Record);
  single @1 :Record;
}
