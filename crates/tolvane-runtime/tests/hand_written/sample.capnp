# The schema that sample_capnp.rs is laid out from, by hand, the way the
# generator lays out its output. Layout numbers (offsets, sizes) and the words
# of the encoded nodes are placeholders: only the types matter here.
@0xd5e1c3a7b9f20468;
using Rust = import "/rust.capnp";

struct Shape $Boxed(Text).note("drawn") {
  name @0 :Text = "anon";
  union {
    circle @1 :Float64;
    square :group {
      side @2 :UInt32 = 7;
      label @3 :Text;
    }
  }
  tags @4 :List(Text) $Rust.option;
  color @5 :Color = green;
}

enum Color {
  red @0;
  green @1 $Rust.name("verde");
}

struct Boxed(T) {
  content @0 :T;
  shapes @1 :List(Shape);
  union {
    empty @2 :Void;
    item @3 :T;
  }
  annotation note(struct) :T;
}

interface Painter {
  paint @0 (shape :Shape, box :Boxed(Text)) -> (ok :Bool);
  stroke @1 Shape -> stream;
}

interface Store(T) extends(Painter) {}
