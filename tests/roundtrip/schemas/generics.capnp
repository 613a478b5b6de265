# Generic structs with bound and unbound parameters, and AnyPointer. The
# *View structs have the layout of the struct they follow with every pointer
# of a parameter or AnyPointer given a concrete type, so that the reference
# tool can print and parse those pointers.
@0xb7c81f3a5d2e6044;

struct Item {
  id @0 :UInt32;
  name @1 :Text;
}

struct Box(T) {
  value @0 :T;
  label @1 :Text;
  count @2 :UInt16;
}

struct Pair(A, B) {
  first @0 :A;
  second @1 :B;
  union {
    plain @2 :Void;
    left @3 :A;
    right @4 :B;
  }
}

struct Holder {
  textBox @0 :Box(Text);
  itemBox @1 :Box(Item);
  pair @2 :Pair(Text, List(UInt16));
  boxed @3 :Box(Box(Item));
  pairs @4 :List(Pair(Data, Item));
  unbound @5 :Box;
  any @6 :AnyPointer;
  anyText @7 :AnyPointer;
  anyNull @8 :AnyPointer;
}

struct HolderView {
  textBox @0 :Box(Text);
  itemBox @1 :Box(Item);
  pair @2 :Pair(Text, List(UInt16));
  boxed @3 :Box(Box(Item));
  pairs @4 :List(Pair(Data, Item));
  unbound @5 :Box(Item);
  any @6 :Item;
  anyText @7 :Text;
  anyNull @8 :Item;
}

struct ItemBox {
  # Box(Item) as a struct of its own.
  value @0 :Item;
  label @1 :Text;
  count @2 :UInt16;
}
