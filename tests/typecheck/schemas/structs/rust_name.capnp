# The name annotation on every kind of declaration it can rename.
@0xe5a6e1b0c1d2f305;
using Rust = import "/rust.capnp";

struct Original $Rust.name("Renamed") {
  struct Inside $Rust.name("Within") {
    value @0 :UInt32 $Rust.name("amount");
  }
  field @0 :Text $Rust.name("renamedField");
  inside @1 :Inside;
  group :group $Rust.name("bundle") {
    member @2 :Int8 $Rust.name("part");
  }
  union {
    first @3 :Text $Rust.name("primary");
    second @4 :Inside $Rust.name("secondary");
  }
  choice :union $Rust.name("option") {
    yes @5 :Void;
    no @6 :Void $Rust.name("nope");
  }
  colour @7 :Colour = blue;
}

enum Colour $Rust.name("Hue") {
  red @0 $Rust.name("crimson");
  blue @1;
}

struct UsesRenamed {
  renamed @0 :Original;
  within @1 :Original.Inside;
  hues @2 :List(Colour);
}

interface Service $Rust.name("Worker") {
  run @0 (input :Original) -> (output :Original.Inside);
}

const original :Original.Inside = (value = 3);
const hue :Colour = red;
