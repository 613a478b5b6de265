@0xa9c3e5f7b1d20853;
using Cs = import "c.capnp".Cs;
struct Bs { c @0 :Cs; }
