# Names a type of c.capnp, which it does not import itself, through an alias
# of b.capnp: the request for this file alone carries c.capnp's nodes too.
@0xb2f4d6e8a0c31765;
using B = import "b.capnp";
struct As {
  viaAlias @0 :B.Cs;
  direct @1 :B.Bs;
  list @2 :List(B.Cs);
}
const viaConst :B.Cs = (v = 7);
