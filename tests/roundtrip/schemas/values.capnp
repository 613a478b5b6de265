# Scalars at their extremes, Text and Data, every kind of list, nested structs.
@0xb7c81f3a5d2e6041;

enum Colour {
  red @0;
  green @1;
  blue @2;
}

struct Scalars {
  void @0 :Void;
  bool @1 :Bool;
  int8 @2 :Int8;
  int16 @3 :Int16;
  int32 @4 :Int32;
  int64 @5 :Int64;
  uint8 @6 :UInt8;
  uint16 @7 :UInt16;
  uint32 @8 :UInt32;
  uint64 @9 :UInt64;
  float32 @10 :Float32;
  float64 @11 :Float64;
  colour @12 :Colour;
  # A second bit beside the first, and a byte after it: bit offsets must not
  # spill into their neighbours.
  bool2 @13 :Bool;
  int8b @14 :Int8;
}

struct Blobs {
  text @0 :Text;
  data @1 :Data;
  emptyText @2 :Text;
  emptyData @3 :Data;
  unset @4 :Text;
}

struct Node {
  id @0 :UInt32;
  name @1 :Text;
  child @2 :Node;
  colour @3 :Colour;
}

struct Lists {
  voids @0 :List(Void);
  bools @1 :List(Bool);
  int8s @2 :List(Int8);
  int16s @3 :List(Int16);
  int32s @4 :List(Int32);
  int64s @5 :List(Int64);
  uint8s @6 :List(UInt8);
  uint16s @7 :List(UInt16);
  uint32s @8 :List(UInt32);
  uint64s @9 :List(UInt64);
  float32s @10 :List(Float32);
  float64s @11 :List(Float64);
  texts @12 :List(Text);
  datas @13 :List(Data);
  structs @14 :List(Node);
  colours @15 :List(Colour);
  int32Lists @16 :List(List(Int32));
  textLists @17 :List(List(Text));
  structLists @18 :List(List(Node));
  boolLists @19 :List(List(Bool));
  empty @20 :List(Int32);
  emptyStructs @21 :List(Node);
  emptyTexts @22 :List(Text);
  unset @23 :List(UInt8);
  unsetStructs @24 :List(Node);
}

struct Tree {
  # Structs in structs in lists in structs.
  root @0 :Node;
  label @1 :Text;
  forest @2 :List(Node);
  weight @3 :Float64;
}
