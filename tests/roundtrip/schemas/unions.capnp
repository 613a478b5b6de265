# Unions, groups, and unions inside groups.
@0xb7c81f3a5d2e6042;

struct Point {
  x @0 :Int32;
  y @1 :Int32;
}

enum Colour {
  red @0;
  green @1;
  blue @2;
}

struct Shape {
  name @0 :Text;
  union {
    none @1 :Void;
    flag @2 :Bool;
    count @3 :Int64;
    ratio @4 :Float64;
    colour @5 :Colour;
    label @6 :Text;
    blob @7 :Data;
    points @8 :List(Point);
    point @9 :Point;
    circle :group {
      radius @10 :Float32;
      centre @11 :Point;
      tag @12 :UInt8;
    }
  }
  after @13 :UInt16;
}

struct Grouped {
  before @0 :UInt32;
  settings :group {
    level @1 :UInt8;
    note @2 :Text;
    mode :union {
      off @3 :Void;
      fixed @4 :UInt32;
      named @5 :Text;
      range :group {
        low @6 :Int16;
        high @7 :Int16;
      }
    }
    deep :group {
      flag @8 :Bool;
      weight @9 :Float32;
    }
  }
  after @10 :UInt64;
  tail @11 :Text;
}
