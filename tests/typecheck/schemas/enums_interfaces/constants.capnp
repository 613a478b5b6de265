# Constants of every kind the generator supports.
@0xe5a6e1b0c1d2f313;

enum Shade {
  light @0;
  dark @1;
}

struct Cell {
  row @0 :UInt16;
  name @1 :Text;
  shade @2 :Shade;
  tags @3 :List(Text);

  const origin :Cell = (row = 0, name = "origin");
  const maxRow :UInt16 = 65535;
}

struct Box(T) {
  content @0 :T;

  enum Size {
    small @0;
    big @1;
  }
  const defaultSize :Size = big;
}

const void :Void = void;
const yes :Bool = true;
const no :Bool = false;
const int8Min :Int8 = -128;
const int16Min :Int16 = -32768;
const int32Min :Int32 = -2147483648;
const int64Min :Int64 = -9223372036854775808;
const uint8Max :UInt8 = 255;
const uint16Max :UInt16 = 65535;
const uint32Max :UInt32 = 4294967295;
const uint64Max :UInt64 = 18446744073709551615;
const float32Tenth :Float32 = 0.1;
const float32Big :Float32 = 3.4028234663852886e38;
const float32Tiny :Float32 = 1e-45;
const float32NegZero :Float32 = -0.0;
const float32Inf :Float32 = inf;
# Two shortest forms equally near the value: the one farther from zero is written.
const float32Tie :Float32 = 0.000244140625;
const float64Tie :Float64 = 2.98023223876953125e-8;
const float32NegInf :Float32 = -inf;
const float32Nan :Float32 = nan;
const float64Pi :Float64 = 3.141592653589793;
const float64Tiny :Float64 = 5e-324;
const float64Big :Float64 = 1.7976931348623157e308;
const float64NegInf :Float64 = -inf;
const float64Nan :Float64 = nan;
const text :Text = "line\nquote\" backslash\\ tab\t cr\r nul\x00 bell\x07 unicode é ☃ apostrophe '";
const emptyText :Text = "";
const data :Data = 0x"00 7f 80 ff";
const emptyData :Data = "";
const shade :Shade = dark;
const boxSize :Box(Text).Size = small;
const cell :Cell = (row = 3, name = "c3", shade = dark, tags = ["x", "y"]);
const emptyCell :Cell = ();
const boxed :Box(Text) = (content = "inside");
const ints :List(Int32) = [1, -2, 3];
const bools :List(Bool) = [true, false];
const floats :List(Float64) = [0.5, inf];
const texts :List(Text) = ["a", "b"];
const datas :List(Data) = [0x"01", 0x"02 03"];
const shades :List(Shade) = [light, dark];
const cells :List(Cell) = [(row = 1), (name = "two")];
const matrix :List(List(Int32)) = [[1, 2], [], [3]];
const emptyList :List(UInt8) = [];
const boxes :List(Box(Data)) = [(content = 0x"aa")];
