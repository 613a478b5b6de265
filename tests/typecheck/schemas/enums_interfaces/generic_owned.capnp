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
