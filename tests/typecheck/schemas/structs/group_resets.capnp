# Initialising a group resets every slot of it. A union member that is a
# group of one pointer field and a member that is a pointer field of the same
# slot each reset it: init_u clears pointer 0 inside the group's resets and
# again for b. Members that share a slot directly reset it once.
@0xebef8ec46aca50b8;

struct S {
  u :union {
    a :group {
      p @0 :Text;
    }
    b @1 :Text;
  }
}

struct Shared {
  v :union {
    c @0 :Text;
    d @1 :Data;
    e :group {
      f @2 :List(Text);
    }
    g :group {
      h @3 :UInt32;
    }
    i @4 :UInt32;
  }
}
