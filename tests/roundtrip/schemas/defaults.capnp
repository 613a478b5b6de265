# Schema defaults of every kind, and constants of every kind.
@0xb7c81f3a5d2e6043;

enum Colour {
  red @0;
  green @1;
  blue @2;
}

struct Leaf {
  a @0 :Int32 = 11;
  t @1 :Text = "leaf";
}

struct Defaults {
  bool @0 :Bool = true;
  int8 @1 :Int8 = -128;
  int16 @2 :Int16 = 12345;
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
  float64 @13 :Float64 = -2.75;
  float64Neg @14 :Float64 = -0.0;
  float64Inf @15 :Float64 = -inf;
  float64Nan @16 :Float64 = nan;
  colour @17 :Colour = blue;
  text @18 :Text = "quote \" tab \t é";
  data @19 :Data = 0x"00 01 fe ff";
  leaf @20 :Leaf = (a = 7, t = "seven");
  bools @21 :List(Bool) = [true, false, true];
  int32s @22 :List(Int32) = [1, -2, 3];
  float64s @23 :List(Float64) = [0.5, -1.25];
  texts @24 :List(Text) = ["a", "", "c"];
  datas @25 :List(Data) = [0x"01", ""];
  colours @26 :List(Colour) = [green, red];
  leaves @27 :List(Leaf) = [(a = 1), (t = "two")];
  lists @28 :List(List(Int32)) = [[1], [], [2, 3]];
  emptyText @29 :Text = "";
  emptyList @30 :List(Int32) = [];
  emptyLeaf @31 :Leaf = ();
  group :group {
    int16 @32 :Int16 = 300;
    text @33 :Text = "in a group";
    colour @34 :Colour = green;
  }
  bool2 @35 :Bool = false;
  bool3 @36 :Bool = true;
}

const boolConst :Bool = true;
const int8Const :Int8 = -128;
const int16Const :Int16 = -32768;
const int32Const :Int32 = 2147483647;
const int64Const :Int64 = -9223372036854775808;
const uint8Const :UInt8 = 255;
const uint16Const :UInt16 = 65535;
const uint32Const :UInt32 = 4294967295;
const uint64Const :UInt64 = 18446744073709551615;
const float32Const :Float32 = -1.5e30;
const float64Const :Float64 = 6.02214076e23;
const colourConst :Colour = green;
const textConst :Text = "con\"st é";
const dataConst :Data = 0x"00 ff 10";
const leafConst :Leaf = (a = -5, t = "const leaf");
const int32sConst :List(Int32) = [7, -8, 9];
const textsConst :List(Text) = ["x", "", "z"];
const leavesConst :List(Leaf) = [(a = 1, t = "one"), (a = 2)];
const listsConst :List(List(UInt16)) = [[1, 2], [], [65535]];
const coloursConst :List(Colour) = [blue, red];

struct Holder {
  # One field per constant above, for writing them into a message.
  bool @0 :Bool;
  int8 @1 :Int8;
  int16 @2 :Int16;
  int32 @3 :Int32;
  int64 @4 :Int64;
  uint8 @5 :UInt8;
  uint16 @6 :UInt16;
  uint32 @7 :UInt32;
  uint64 @8 :UInt64;
  float32 @9 :Float32;
  float64 @10 :Float64;
  colour @11 :Colour;
  text @12 :Text;
  data @13 :Data;
  leaf @14 :Leaf;
  int32s @15 :List(Int32);
  texts @16 :List(Text);
  leaves @17 :List(Leaf);
  lists @18 :List(List(UInt16));
  colours @19 :List(Colour);
}
