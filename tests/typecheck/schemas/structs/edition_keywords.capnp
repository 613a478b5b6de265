# Names that are keywords from the 2018 edition on (gen from 2024). Where a
# name is written bare (a module, a group's module, an enum's private module,
# a server method) it takes a "_"; where a prefix, a suffix or its case makes
# it compile (get_try, try_request, try_params, the variant Try, the constant
# ASYNC) it stays.
@0xb47ccf308dacdab4;

struct Async {
  # Module async_.
  struct Await {
    # Module async_::await_.
    dyn @0 :UInt8;
  }
  try @0 :Text;
  await @1 :Await;
  dyn :group {
    # Group module dyn_; accessors get_dyn, init_dyn.
    gen @2 :UInt8;
    async @3 :List(Async);
  }
  union {
    gen @4 :Void;
    try2 @5 :Text;
  }
}

struct Try {
  union {
    async @0 :Async;
    await @1 :Try;
  }
}

struct Gen {
  list @0 :List(Dyn);
  mode @1 :Dyn = try;
}

enum Dyn {
  # The enum Dyn keeps its name; its private module is dyn_.
  async @0;
  try @1;
  gen @2;
}

const async :UInt8 = 7;
const try :Text = "try";
const gen :Dyn = gen;

annotation await(struct, field) :Void;

interface Await {
  # Module await_; server methods try_, dyn_, gen_, await_; request methods
  # try_request and the rest; implicit structs try_params, try_results.
  try @0 (async :Text) -> (await :UInt8);
  dyn @1 (value :Gen) -> ();
  gen @2 () -> (try :Try);
  await @3 () -> stream;
}

struct Uses $await {
  a @0 :Async $await;
  t @1 :Try;
  c @2 :Await;
  e @3 :Dyn;
}
