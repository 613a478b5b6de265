# Method parameter and result structs bound to a list of an enum declared in
# a generic scope: the enum's type names no parameter, so the aliases declare
# only what the other arguments name.
@0xb8e4d2a6c0f13597;

struct Box(P) { x @0 :P; }
struct Pair(A, B) { a @0 :A; b @1 :B; }

struct Outer(X, Y) {
  enum Kind { a @0; b @1; }
  interface Svc {
    lists @0 Box(List(Kind)) -> Box(List(List(Kind)));
    mixed @1 Pair(List(Kind), Y) -> Pair(X, List(Kind));
  }
}
