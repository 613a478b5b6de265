# A small schema for the runtime's wire tests. Its layout (offsets in the
# comments, from `capnp compile -ocapnp wire.capnp`) is what the tests pass to
# the layout API, the way generated accessors do.
@0xe3a1b2c4d5f60718;

struct Item {
  id @0 :UInt32;
  flag @1 :Bool;
  name @2 :Text;
  blob @3 :Data;
  values @4 :List(Int16);
  children @5 :List(Item);
  ratio @6 :Float64;
  count @7 :Int8 = -5;
  bits @8 :List(Bool);
  words @9 :List(Text);
  nested @10 :List(List(UInt8));
  big @11 :List(UInt64);
  voids @12 :List(Void);
  any @13 :AnyPointer;
  child @14 :Item;
  small @15 :List(Float32);
  defaulted @16 :Item = (id = 9, name = "dflt", values = [3, 4]);
  greeting @17 :Text = "hello";
  primes @18 :List(Int32) = [2, 3, 5];
  limit @19 :Float32 = 1.5;
  on @20 :Bool = true;
  shade @21 :Shade = dark;
  shades @22 :List(Shade);
}

enum Shade {
  light @0;
  dark @1;
}

# An older version of Item: the fields it had then.
struct Old {
  id @0 :UInt32;
  name @1 :Text;
}

const answer :Item = (id = 42, name = "const", children = [(id = 1)]);
