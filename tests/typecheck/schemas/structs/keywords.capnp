# Names that are Rust keywords, or become keywords after snake-casing, in
# every position that turns into a module, an item or a member.
@0xe5a6e1b0c1d2f304;

struct Type {
  # Module type_.
  struct Match {
    # Module type_::match_.
    loop @0 :UInt8;
  }
  type @0 :Text;
  match @1 :Match;
  self @2 :Type;
  super @3 :Int32;
  crate @4 :Bool;
  fn :group {
    mod @5 :UInt8;
    impl @6 :Text;
  }
  where :union {
    async @7 :Void;
    await @8 :Text;
    dyn @9 :UInt16;
  }
  union {
    struct @10 :Match;
    trait @11 :List(Type);
    box @12 :Data;
    ref @13 :Void;
  }
}

struct Self {
  in @0 :Text;
  as @1 :UInt8;
}

struct Move {
  static @0 :Self;
  const @1 :Type.Match;
  let @2 :List(Self);
}

enum Enum {
  type @0;
  match @1;
  loop @2;
}

struct Impl {
  enum @0 :Enum = match;
  enums @1 :List(Enum);
}
