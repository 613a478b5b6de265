# The interface the RPC benchmark calls: one small call, answered at once.
@0xc75c61cbbc95e2ce;

interface Echo {
  echo @0 (value :UInt64) -> (value :UInt64);
}
