# Every field type, once without and once with an explicit default, in a
# struct, a group and a list.
@0xe5a6e1b0c1d2f301;

struct Leaf {
  a @0 :Int32;
  t @1 :Text;
}

enum Flavour {
  plain @0;
  salted @1;
  sweet @2;
}

interface Echo {
  echo @0 (v :Text) -> (v :Text);
}

struct Plain {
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
  text @12 :Text;
  data @13 :Data;
  enum @14 :Flavour;
  struct @15 :Leaf;
  iface @16 :Echo;
  anyPointer @17 :AnyPointer;
  anyStruct @18 :AnyStruct;
  anyList @19 :AnyList;
  capability @20 :Capability;
  voidList @21 :List(Void);
  boolList @22 :List(Bool);
  int8List @23 :List(Int8);
  int64List @24 :List(Int64);
  uint16List @25 :List(UInt16);
  uint64List @26 :List(UInt64);
  float32List @27 :List(Float32);
  float64List @28 :List(Float64);
  textList @29 :List(Text);
  dataList @30 :List(Data);
  enumList @31 :List(Flavour);
  structList @32 :List(Leaf);
  ifaceList @33 :List(Echo);
  listList @34 :List(List(Int32));
  textListList @35 :List(List(Text));
  structListList @36 :List(List(Leaf));
  ifaceListList @37 :List(List(Echo));
  enumListList @38 :List(List(Flavour));
}

struct Defaults {
  bool @0 :Bool = true;
  int8 @1 :Int8 = -128;
  int16 @2 :Int16 = -2;
  int32 @3 :Int32 = -2147483648;
  int64 @4 :Int64 = -9223372036854775808;
  uint8 @5 :UInt8 = 255;
  uint16 @6 :UInt16 = 65535;
  uint32 @7 :UInt32 = 4294967295;
  uint64 @8 :UInt64 = 18446744073709551615;
  float32 @9 :Float32 = 1.5;
  float32Neg @10 :Float32 = -0.0;
  float32Inf @11 :Float32 = inf;
  float32Nan @12 :Float32 = nan;
  float64 @13 :Float64 = 1.5;
  float64Neg @14 :Float64 = -0.0;
  float64Inf @15 :Float64 = -inf;
  float64Nan @16 :Float64 = nan;
  text @17 :Text = "quote \" backslash \\ tab \t";
  data @18 :Data = 0x"00 01 fe ff";
  enum @19 :Flavour = sweet;
  struct @20 :Leaf = (a = 7, t = "seven");
  boolList @21 :List(Bool) = [true, false, true];
  int32List @22 :List(Int32) = [1, -2, 3];
  float64List @23 :List(Float64) = [0.5, -1.25];
  textList @24 :List(Text) = ["a", "", "c"];
  dataList @25 :List(Data) = [0x"01", ""];
  enumList @26 :List(Flavour) = [salted, plain];
  structList @27 :List(Leaf) = [(a = 1), (t = "two")];
  listList @28 :List(List(Int32)) = [[1], [], [2, 3]];
  emptyText @29 :Text = "";
  emptyList @30 :List(Int32) = [];
  emptyStruct @31 :Leaf = ();
  group :group {
    int16 @32 :Int16 = 300;
    text @33 :Text = "in a group";
    enum @34 :Flavour = salted;
  }
}

struct OnlyData {
  # No pointer field: the reader impl takes no 'a.
  a @0 :UInt8;
  b @1 :Bool;
  c @2 :Flavour;
  d @3 :Void;
}

struct Empty {}

struct Lists {
  plain @0 :List(Plain);
  defaults @1 :List(Defaults);
  empties @2 :List(Empty);
}
