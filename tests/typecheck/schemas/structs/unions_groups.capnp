# Unions and groups nested in each other, with members of every kind.
@0xe5a6e1b0c1d2f302;

struct Point {
  x @0 :Float32;
  y @1 :Float32;
}

enum Unit {
  metre @0;
  inch @1;
}

interface Pen {}

struct Drawing {
  title @0 :Text;
  union {
    # An unnamed union with a member of every kind.
    nothing @1 :Void;
    flag @2 :Bool;
    count @3 :Int64;
    ratio @4 :Float64 = 0.25;
    unit @5 :Unit = inch;
    label @6 :Text;
    blob @7 :Data = 0x"ab";
    points @8 :List(Point);
    point @9 :Point;
    pen @10 :Pen;
    anything @11 :AnyPointer;
    circle :group {
      # A group inside the union, with a union inside it.
      centre @12 :Point;
      union {
        radius @13 :Float32;
        diameter @14 :Float32;
        named :group {
          name @15 :Text;
          alias @16 :Text;
        }
      }
    }
    dataOnly :group {
      # A group without pointers: its initialiser takes plain self.
      width @17 :UInt16;
      height @18 :UInt16;
      inner :group {
        depth @19 :UInt16;
      }
    }
  }
  style :union {
    # A named union: a group that is a union.
    solid @20 :Void;
    dashed @21 :UInt32;
    pattern :group {
      # Members of this union share pointer slots.
      union {
        image @22 :Data;
        text @23 :Text;
      }
      repeat @24 :Bool = true;
    }
  }
  layers :group {
    # A group with a nested group that holds a union of groups.
    count @25 :UInt8;
    top :group {
      union {
        empty @26 :Void;
        filled :group {
          colour @27 :UInt32;
          texture @28 :Text;
        }
        stacked :group {
          below @29 :List(Drawing);
        }
      }
    }
  }
}

struct OnlyUnion {
  # Every field is a union member.
  union {
    a @0 :Text;
    b @1 :Point;
    c @2 :UInt8;
  }
}

struct UnionOfVoids {
  union {
    first @0 :Void;
    second @1 :Void;
  }
}
