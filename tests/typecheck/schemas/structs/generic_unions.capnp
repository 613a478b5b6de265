# Unions inside generic structs: group members whose fields use no parameter
# (a group's type carries every parameter in scope), and members written
# inline (enums, interfaces) beside members that borrow.
@0xc4b1f0e2a7d35e11;

struct Frame(V) {
  union {
    plain :group { x @0 :Int32; }
    other @1 :Void;
  }
}

struct Frames(K, V) {
  struct Nested(W) {
    union {
      bare :group { n @0 :UInt8; inner :group { m @1 :Bool; } }
      w @2 :W;
      none @3 :Void;
    }
  }
  union {
    first :group { k @0 :K; }
    second @1 :Int64;
  }
}

interface Getter(T) {}
interface Plain {}

struct Choice(T) {
  enum Kind { a @0; b @1; }
  union {
    getter @0 :Getter(T);
    mode @1 :Kind;
    text @2 :Text;
  }
}

struct GetterOnly(T) {
  union {
    getter @0 :Getter(T);
    nothing @1 :Void;
  }
}

struct KindOnly(T) {
  enum Kind { a @0; b @1; }
  union {
    mode @0 :Kind;
    text @1 :Text;
  }
}

struct Mixed(A, B) {
  enum Kind { x @0; y @1; }
  union {
    plain @0 :Plain;
    bound @1 :Getter(Text);
    byB @2 :Getter(B);
    listA @3 :List(Frame(A));
    mode @4 :Kind;
    count @5 :UInt32;
    g :group { a @6 :A; }
  }
}

# A list of an enum declared in the generic scope names no parameter.
struct EnumList(K, V) {
  enum Shade { light @0; dark @1; }
  union {
    shades @0 :List(Shade);
    nested @1 :List(List(Shade));
    text @2 :Text;
  }
}

# The same list as a brand argument, alone in a union: the aliases declare no
# parameter.
struct Boxed(P) { x @0 :P; }
struct EnumListInBrand(K) {
  enum Shade { light @0; dark @1; }
  union {
    boxed @0 :Boxed(List(Shade));
    none @1 :Void;
  }
}
