# A schema that imports a neighbour and the installed annotation schema.
@0xc6a2f0d1e4b38a01;

using Rust = import "/tolvane/rust.capnp";
using Common = import "common.capnp";

struct Order $Rust.name("Purchase") {
  id @0 :UInt64;
  note @1 :Text;
}

const greeting :Text = Common.shopName;

# A file the schema embeds: an edit of it regenerates too.
const page :Text = embed "page.html";
