# Enums with and without enumerants, annotated enums and enumerants, and an
# enum declared inside a generic struct.
@0xe5a6e1b0c1d2f311;
using Rust = import "/rust.capnp";

enum Nothing {}

enum Single {
  only @0;
}

enum Status {
  unknownState @0;
  active @1 $Rust.name("running");
  dataType @2;
  x @3;
}

annotation level(enum, enumerant) :UInt8;

enum Annotated $level(1) {
  low @0 $level(2);
  high @1 $level(3) $Rust.name("top");
}

struct Holder(T) {
  enum Mode {
    read @0;
    write @1;
  }
  mode @0 :Mode;
  modes @1 :List(Mode);
  value @2 :T;
  union {
    byMode @3 :Mode;
    byValue @4 :T;
  }
}

struct UsesEnums {
  nothing @0 :Nothing;
  single @1 :Single;
  status @2 :Status = dataType;
  annotated @3 :Annotated = high;
  mode @4 :Holder(Text).Mode = write;
  modes @5 :List(Holder(Data).Mode);
  statuses @6 :List(Status) = [active, x];
  holder @7 :Holder(List(Status));
}
