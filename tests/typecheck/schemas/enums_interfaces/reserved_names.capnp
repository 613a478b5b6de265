# Names the schema compiler accepts that Rust reserves where they are
# written bare: enumerants and union members self, super and crate (variants
# Self_, Super, Crate), generic parameters that are keywords, `_`, `Self`, or
# names the generated module uses unqualified (Reader, Option, _T, core, …),
# and rust.name values that are keywords, `_`, or start with a digit.
@0xd0b3c5a7e9f10246;

using Rust = import "/rust.capnp";

enum Kind {
  self @0;
  super @1;
  crate @2;
  selfType @3;
  renamed @4 $Rust.name("_");
  digits @5 $Rust.name("2d");
}

struct Choice {
  union {
    self @0 :Void;
    super @1 :Text;
    crate @2 :Kind;
    under @3 :UInt8 $Rust.name("_");
  }
}

struct Params(_, self, Self, type, async) {
  a @0 :_;
  b @1 :self;
  c @2 :Self;
  d @3 :type;
  e @4 :async;
  union {
    f @5 :_;
    g @6 :Void;
  }
  inner :group {
    h @7 :Self;
  }
  struct Nested(crate) {
    i @0 :crate;
    j @1 :Params(crate, crate, crate, crate, crate);
  }
}

struct Taken(Reader, Builder, Owned, Pipeline, Which, Option, Result, core) {
  a @0 :Reader;
  b @1 :Builder;
  c @2 :Owned;
  d @3 :Pipeline;
  e @4 :Which;
  f @5 :Option;
  g @6 :Result;
  h @7 :core;
  union {
    i @8 :Reader;
    j @9 :Void;
  }
}

interface Service(Server, Client, ServerDispatch, Box, Clone, _T, Self) {
  call @0 (a :Server, b :Client, c :ServerDispatch) -> (d :Box, e :Clone, f :_T, g :Self);
  pick @1 [_] (value :_) -> (value :_);
}

struct Uses {
  kind @0 :Kind = self;
  choice @1 :Choice;
  params @2 :Params(Text, Data, Choice, Uses, Uses);
  taken @3 :Taken(Text, Text, Text, Text, Text, Text, Text, Text);
  service @4 :Service(Text, Text, Text, Text, Text, Text, Text);
}

enum Self $Rust.name("Self") { a @0; }
enum Type $Rust.name("type") { b @0; }
struct Digits $Rust.name("3d") { x @0 :Self; }
const under :Kind = crate $Rust.name("_");
