@0xc4f1d2e3a5b60781;
# Schemas documented in every place a comment can go, with comments that
# would break out of a Rust comment, or be read as code, Markdown or HTML,
# if they were copied as they are.

using Rust = import "/rust.capnp";

struct Point {
  # A point in the plane.
  #
  #     let indented = "an indented block is a doc test in Markdown";
  #
  # ```
  # fn fenced() { panic!("a fenced block is a doc test too") }
  # ```
  x @0 :Int32;  # The x coordinate. */ } fn injected() {} /*
  y @1 :Int32 $Rust.name("why");
  # The y coordinate, renamed: <script>alert(1)</script> and [a link](nowhere)
  # and [`Unresolved`] and a bare https://example.com address.
  label @2 :Text;  # ````` five backticks, then `one`.
  union {
    # The union's own comment (groups and unions keep theirs).
    none @3 :Void;  # Nothing at all.
    other @4 :Point;  # Another point; \ a backslash at the end \
  }
  extra :group {
    # A group.
    z @5 :Int32;  # Inside the group.
  }

  struct Nested {  # A nested struct. //! an inner comment? #![deny(warnings)]
    value @0 :Float64;
  }
}

struct Box(T) {
  # A generic box.
  content @0 :T;  # What the box holds.
}

enum Color {
  # Colours, with one undocumented.
  red @0;  # Red.
  green @1;
  blue @2 $Rust.name("navy");  # Blue, renamed.
}

interface Shape {
  # A shape.
  area @0 () -> (value :Float64);  # Its area.
  scale @1 (factor :Float64) -> stream;  # Scales it, streaming.
  frame @2 () -> (box :Box(Point));
}

interface Square extends(Shape) {  # A square is a shape.
  side @0 () -> (length :Float64);  # The side's length.
}

const answer :Int32 = 42;  # The answer.
const origin :Point = (x = 0, y = 0);  # The origin.
const greeting :Text = "hello";  # A text constant.

annotation unit(field) :Text;  # The unit of a field.
