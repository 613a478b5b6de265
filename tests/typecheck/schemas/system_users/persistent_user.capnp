# A schema that imports the installed capnp/persistent.capnp, whose interface
# Persistent and annotation persistent would both be the module persistent:
# generated with the system schemas, the two modules type-check together.
@0xd7a1e35c9b2f4680;

using P = import "/capnp/persistent.capnp";

struct Token {
  value @0 :Data;
}

interface Vault extends(P.Persistent(Token, Text)) $P.persistent {
  open @0 () -> (ref :Token);
}

struct Holder {
  vault @0 :Vault $P.persistent;
  saved @1 :P.Persistent(Token, Text).SaveResults;
}
