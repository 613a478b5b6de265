# Annotations whose modules would be written like another declaration's
# module in the same scope: the annotation's module takes a "_" after its
# name. An annotation without such a neighbour keeps its name.
@0xefa6c91b3ff05140;

interface Persistent {
  # Module persistent; the annotation beside it is persistent_.
  save @0 () -> (token :Text);
}
annotation persistent(interface, field) :Void;

struct CategoryInfo {
  name @0 :Text;
}
annotation categoryInfo(struct) :CategoryInfo;

enum Color {
  # The enum's private module is color; the annotation's color_.
  red @0;
  green @1;
}
annotation color(enum, enumerant) :Color;

struct Type {
  # Module type_; the annotation type is type__.
  x @0 :UInt8;
}
annotation type(struct) :Text;

annotation alone(struct) :UInt8;

interface Store {
  get @0 (key :Text) -> (value :Data);
  # Beside the implicit struct get_params.
  annotation getParams(method) :Text;
  struct Item {
    key @0 :Text;
  }
  annotation item(field) :Void;
}

struct Holder $alone(1) $categoryInfo(name = "holder") {
  p @0 :Persistent $persistent;
  c @1 :Color;
  i @2 :Store.Item $Store.item;
  t @3 :Type;
}
