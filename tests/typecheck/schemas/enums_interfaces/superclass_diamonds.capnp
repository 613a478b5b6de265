# Superclass diamonds: an ancestor reached along several paths is a bound of
# the Server trait and a dispatch arm once, where the walk first reaches it.
@0xc5f6615107001150;

interface Root {
  ping @0 () -> ();
}
interface Left extends(Root) {}
interface Right extends(Root) {}
interface Bottom extends(Left, Right) {}

# Each extending the next two: every ancestor is reached along many paths.
interface D0 extends(D1, D2) {}
interface D1 extends(D2, D3) {}
interface D2 extends(D3, D4) {}
interface D3 extends(D4, D5) {}
interface D4 extends(D5, D6) {}
interface D5 extends(D6, Root) {}
interface D6 extends(Root) {}

# A generic ancestor reached through two paths with one brand.
interface Base(T) {
  get @0 () -> (value :T);
}
interface Mid(T) extends(Base(T)) {}
interface Side extends(Base(Text)) {}
interface Joined extends(Mid(Text), Side) {}
