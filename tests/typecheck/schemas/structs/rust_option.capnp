# The option annotation on every pointer type, in and out of unions and groups.
@0xe5a6e1b0c1d2f306;
using Rust = import "/rust.capnp";

struct Item {
  id @0 :UInt64;
}

struct Optional {
  text @0 :Text $Rust.option;
  data @1 :Data $Rust.option;
  list @2 :List(Int32) $Rust.option;
  textList @3 :List(Text) $Rust.option;
  item @4 :Item $Rust.option;
  anyPointer @5 :AnyPointer $Rust.option;
  withDefault @6 :Text = "fallback" $Rust.option;
  union {
    none @7 :Void;
    maybeText @8 :Text $Rust.option;
    maybeItem @9 :Item $Rust.option;
    maybeAny @10 :AnyPointer $Rust.option;
  }
  inGroup :group {
    items @11 :List(Item) $Rust.option;
  }
}

struct GenericOptional(T) {
  value @0 :T $Rust.option;
  union {
    empty @1 :Void;
    some @2 :T $Rust.option;
  }
}

struct UsesGenericOptional {
  texts @0 :GenericOptional(Text);
  items @1 :GenericOptional(Item);
}
