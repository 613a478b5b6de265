# Generated under the default parent module; refers to a file that its
# parentModule annotation places elsewhere.
@0xe5a6e1b0c1d2f321;
using Placed = import "placed.capnp";

struct Plain {
  placed @0 :Placed.Placed;
  kind @1 :Placed.Kind = second;
  generic @2 :Placed.Generic(Text);
}

interface Caller {
  call @0 (placed :Placed.Placed) -> (plain :Plain);
}
