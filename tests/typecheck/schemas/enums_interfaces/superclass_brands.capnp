# Superclasses reached through a superclass: their brands are written in the
# scope of the interface that extends them, so the bounds and dispatch arms of
# a subclass further down see them through the brand that reached it.
@0x9c2e7a4f1d6b3085;

struct Box(P) { x @0 :P; }
interface Base(T) {}

struct Outer(U) {
  interface Mid extends(Base(U)) {}
  interface Listed extends(Base(List(Box(U)))) {}
  # Mid named from inside Outer inherits Outer's scope.
  interface Inner extends(Mid) {}
}

interface Concrete extends(Outer(Text).Mid, Outer(Data).Listed) {}
interface Chain(V) extends(Outer(V).Inner) {}
interface Deep extends(Chain(Box(Text))) {}
interface Unbound extends(Outer.Mid) {}
