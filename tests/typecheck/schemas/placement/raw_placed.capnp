# Placed by its parentModule annotation under modules that only a raw
# identifier or letters beyond ASCII can name; generated paths carry them as
# written.
@0xe5a6e1b0c1d2f323;
using Rust = import "/rust.capnp";
using Placed = import "placed.capnp";
$Rust.parentModule("r#type::модуль::données");

struct Elsewhere {
  placed @0 :Placed.Placed;
  kind @1 :Placed.Kind;
  self @2 :Elsewhere;
}
