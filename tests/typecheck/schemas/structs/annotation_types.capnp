# Annotations of every value type, declared at file level and inside a
# struct, placed on every kind of node, field and enumerant they can go on.
# An annotation's module is named after it, like the modules of structs and
# of enums' private items, so the names here keep clear of each other.
@0xe5a6e1b0c1d2f307;

enum Level {
  low @0;
  high @1;
}

struct Note {
  text @0 :Text;
  level @1 :Level;
}

annotation void(*) :Void;
annotation bool(*) :Bool;
annotation int8(*) :Int8;
annotation uint64(*) :UInt64;
annotation float32(*) :Float32;
annotation float64(*) :Float64;
annotation text(*) :Text;
annotation data(*) :Data;
annotation ints(*) :List(Int32);
annotation texts(*) :List(Text);
annotation notes(*) :List(Note);
annotation levelTag(*) :Level;
annotation noteTag(*) :Note;

struct Annotated $void $text("struct") $noteTag(text = "on a struct", level = high) {
  annotation local(field, struct) :List(Level);

  plain @0 :Int32 $bool(true) $int8(-1) $uint64(18446744073709551615);
  floats @1 :Float64 $float32(0.5) $float64(-2.5);
  blob @2 :Data $data(0x"00 ff") $local([low, high]);
  union {
    first @3 :Text $ints([1, 2]) $texts(["a", "b"]);
    second @4 :Note $notes([(text = "x"), (level = low)]);
  }
  group :group $levelTag(high) {
    inner @5 :UInt8 $void;
  }
  choice :union $text("named union") {
    yes @6 :Void;
    no @7 :Void $void;
  }
}

enum Tagged $levelTag(low) {
  one @0 $text("first") $bool(false);
  two @1;
  three @2 $noteTag(text = "third");
}

interface Marked $text("interface") {
  call @0 (arg :Int32 $int8(3)) -> (result :Int32) $text("method");
}

const marked :Int32 = 7 $text("const");
