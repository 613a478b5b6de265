# Two plain data fields: the whole module of the smallest useful struct.
@0xd5e1c3a7b9f20469;
struct Point { x @0 :Int32; y @1 :Int32; }
