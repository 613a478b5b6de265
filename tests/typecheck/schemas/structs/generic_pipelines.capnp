# Pipeline getters of generic structs whose types name a parameter inside a
# list of structs or of lists: the runtime's struct list asks its element to
# be OwnedStruct, so those parameters (and only those) must be Owned in the
# Pipeline impl.
@0xe5c3a1f7b2d94a60;

struct Box(P) { x @0 :P; }
interface Sink(T) {}

struct Lists(P, Q) {
  viaClient @0 :Sink(List(Box(P)));
  viaStruct @1 :Box(List(Box(P)));
  listOfLists @2 :Box(List(List(Box(Sink(P)))));
  plain @3 :Box(Q);
}

# A nested struct takes the parameters of its scope.
struct Outer(R) {
  struct Inner { r @0 :R; }
  inherited @0 :Box(List(Inner));
}

# Clients in a list need no bound: this Pipeline impl keeps Pipelined alone.
struct Clients(P) {
  sinks @0 :Box(List(Sink(P)));
  boxed @1 :Box(List(Sink(List(Box(Text)))));
}
