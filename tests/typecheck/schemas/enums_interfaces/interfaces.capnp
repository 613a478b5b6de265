# Interfaces: plain and generic, superclasses (a diamond among them), a
# streaming method, generic methods, named parameter structs, and interfaces
# and structs nested in each other.
@0xe5a6e1b0c1d2f312;

struct Request {
  id @0 :UInt64;
}

struct Reply(T) {
  value @0 :T;
}

interface Base {
  ping @0 () -> ();
  type @1 (self :Text) -> (match :Text);
}

interface Left extends(Base) {
  left @0 (n :Int32) -> (n :Int32);
}

interface Right extends(Base) {
  right @0 Request -> Reply(Text);
}

interface Diamond extends(Left, Right) {
  # Base is reached along two paths.
  both @0 () -> (left :Left, right :Right);
}

interface Store(T) {
  get @0 (key :Text) -> (value :T);
  put @1 (key :Text, value :T) -> ();
  list @2 () -> (values :List(Reply(T)), reply :Reply(T));
  find @3 [Q] (query :Q) -> (result :Q, value :T);
  watch @4 (watcher :Watcher(T)) -> (handle :Store(T));
  stream @5 (chunk :T) -> stream;

  interface Watcher(W) {
    changed @0 (old :W, new :T) -> ();
  }

  struct Entry {
    key @0 :Text;
    value @1 :T;
  }

  entries @6 () -> (entries :List(Entry));
}

interface TextStore extends(Store(Text), Base) {
  # A generic superclass bound to text.
  size @0 () -> (size :UInt64);
}

interface Generic(A, B) extends(Store(A)) {
  # A generic interface extending a generic interface, inheriting a parameter.
  swap @0 (a :A, b :B) -> (a :B, b :A);
}

interface Uploader {
  write @0 (bytes :Data) -> stream;
  writeRequest @1 Request -> stream;
  done @2 () -> (total :UInt64);
}

struct HasInterfaces {
  base @0 :Base;
  store @1 :Store(Request);
  stores @2 :List(Store(Text));
  watcher @3 :Store(Data).Watcher(Text);
  union {
    left @4 :Left;
    right @5 :Right;
    none @6 :Void;
  }

  interface Inner {
    # An interface nested in a struct.
    call @0 (holder :HasInterfaces) -> (inner :Inner);
  }

  inner @7 :Inner;
}

interface Empty {}
