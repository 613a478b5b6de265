# Interface Owned types named with parameters that carry no bound: in a
# struct's pipeline and in a generic interface's request methods.
@0xd27a9e6c1b83f402;

interface Getter(T) {}
struct Holder(T) { held @0 :Getter(T); }
struct User(Q) {
  i @0 :Getter(Getter(Q));
  h @1 :Holder(Getter(Q));
}
interface Svc(T) {
  call @0 Holder(Getter(T)) -> Holder(Text);
  pass @1 (g :Getter(T)) -> (h :Holder(Getter(T)));
}

# Request methods whose structs name a parameter inside a struct list: the
# Client's request methods bound those parameters (and only those) Owned.
struct Box(P) { x @0 :P; }
interface Lists(T, U) {
  take @0 Box(List(Box(T))) -> Box(List(List(Box(T))));
  implicit @1 (a :List(Box(U))) -> (b :Box(U));
  feed @2 Box(List(Box(T))) -> stream;
}
