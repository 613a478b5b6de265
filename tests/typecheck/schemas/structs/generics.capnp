# Generic structs referenced with bound, inherited and unbound brands, nested
# generic scopes, and annotations declared inside generic structs.
@0xe5a6e1b0c1d2f303;

struct Pair(Key, Value) {
  key @0 :Key;
  value @1 :Value;
  union {
    none @2 :Void;
    some @3 :Value;
    both :group {
      first @4 :Key;
      second @5 :Value;
    }
  }
  keyed :group {
    again @6 :Key;
  }
  pairs @7 :List(Pair(Key, Value));
  swapped @8 :Pair(Value, Key);
}

struct Outer(T) {
  struct Inner(U) {
    # Refers to both scopes; Outer's parameter is inherited.
    t @0 :T;
    u @1 :U;
    outer @2 :Outer(T);
    self @3 :Inner(U);
    union {
      left @4 :T;
      right @5 :U;
      neither @6 :Void;
    }

    struct Deepest(W) {
      t @0 :T;
      u @1 :U;
      w @2 :W;
      chain @3 :Outer(W).Inner(T);
    }

    deepest @7 :Deepest(Text);
  }

  enum Kind {
    # An enum inside a generic struct carries the struct's brand.
    small @0;
    large @1;
  }

  annotation tag(struct, field) :T;
  annotation flag(struct, field, enum) :Bool;

  inner @0 :Inner(Data);
  kind @1 :Kind = large;
  kinds @2 :List(Kind);
  inners @3 :List(Inner(T));
  union {
    kindChoice @4 :Kind;
    innerChoice @5 :Inner(Text);
    nothing @6 :Void;
  }
  value @7 :T;
}

struct Tagged $Outer(Text).tag("on a struct") $Outer.flag(true) {
  # Uses of annotations declared inside generic structs.
  field @0 :Int32 $Outer(Data).tag(0x"01") $Outer(Text).flag(false);
}

struct User {
  bound @0 :Pair(Text, Data);
  unbound @1 :Pair;
  partly @2 :Outer(Pair);
  nested @3 :Outer(Pair(Text, Text)).Inner(List(Int32));
  deep @4 :Outer(Text).Inner(Outer(Data)).Deepest(List(Text));
  listOfGeneric @5 :List(Pair(Text, List(UInt8)));
  kind @6 :Outer(Text).Kind = small;
  kinds @7 :List(Outer(Data).Kind);
  genericStruct @8 :Pair(Tagged, User);
  withDefault @9 :Pair(Text, Text) = (key = "k", value = "v");
  union {
    choice @10 :Pair(Data, Text);
    other @11 :Outer(Text).Inner(Data);
  }
}

struct Container(Element) {
  # A generic struct whose fields never use its parameter.
  count @0 :UInt32;
  union {
    small @1 :UInt8;
    big @2 :UInt64;
  }
}
