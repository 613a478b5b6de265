# Placed under other modules by its parentModule annotation, whatever the
# default parent module.
@0xe5a6e1b0c1d2f322;
using Rust = import "/rust.capnp";
$Rust.parentModule("elsewhere::deep");

struct Placed {
  name @0 :Text;
  kinds @1 :List(Kind);
  union {
    none @2 :Void;
    generic @3 :Generic(Data);
  }
}

enum Kind {
  first @0;
  second @1;
}

struct Generic(T) {
  value @0 :T;
  annotation tag(struct) :T;
}

const defaultPlaced :Placed = (name = "default", kinds = [first]);
