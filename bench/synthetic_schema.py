#!/usr/bin/env python3
"""Writes a deterministic synthetic schema of COUNT top-level structs.

Every fifth struct is generic; the others are plain structs that use every
field kind (with defaults), a union, a group holding a union, nested
declarations and branded uses of the generic structs. Enums, interfaces
(generic and not, with methods that take an implicit parameter list) and
constants of every kind are added in proportion to COUNT. The same COUNT
always gives the same bytes.

Usage: synthetic_schema.py OUTPUT_FILE COUNT
"""
import sys


def schema(count: int) -> str:
    generics = max(1, count // 5)
    plains = max(1, count - generics)
    enums = max(1, count // 10)
    interfaces = max(1, count // 20)
    # A file id derived from the count, so each size is its own file.
    file_id = 0xC0DE_0000_0000_0000 | (count << 8) | 0x01
    out = [f"# Written by bench/synthetic_schema.py {count}; do not edit.", f"@0x{file_id:016x};", ""]

    for e in range(enums):
        out.append(f"enum Kind{e} {{ zero @0; one @1; two @2; three @3; }}")
    out.append("")

    for g in range(generics):
        plain = g % plains
        out.append(f"""struct Generic{g}(T, U) {{
  first @0 :T;
  second @1 :U;
  plain @2 :Plain{plain};
  again @3 :Generic{g}(U, T);
  items @4 :List(Generic{g}(T, U));
  union {{
    none @5 :Void;
    some @6 :T;
    plains @7 :List(Plain{plain});
  }}
  struct Inner(V) {{
    t @0 :T;
    v @1 :V;
  }}
  inner @8 :Inner(Text);
  count @9 :UInt32 = {g};
}}
""")

    for i in range(plains):
        nxt = (i + 1) % plains
        g = i % generics
        e = i % enums
        k = i % interfaces
        out.append(f"""struct Plain{i} {{
  nothing @0 :Void;
  flag @1 :Bool = true;
  i8 @2 :Int8 = -{i % 128};
  i16 @3 :Int16 = {i % 30000};
  i32 @4 :Int32 = -{i};
  i64 @5 :Int64 = {i * 1000003};
  u8 @6 :UInt8 = {i % 256};
  u16 @7 :UInt16;
  u32 @8 :UInt32 = {i};
  u64 @9 :UInt64 = {i * 7919};
  f32 @10 :Float32 = {i}.5;
  f64 @11 :Float64 = -{i}.25e3;
  name @12 :Text = "plain {i}";
  blob @13 :Data = 0x"{i % 256:02x} ff";
  next @14 :Plain{nxt};
  kind @15 :Kind{e} = two;
  service @16 :Service{k};
  anything @17 :AnyPointer;
  numbers @18 :List(Int32) = [{i}, -1, 2];
  names @19 :List(Text) = ["a", "b"];
  nexts @20 :List(Plain{nxt});
  kinds @21 :List(Kind{e});
  grid @22 :List(List(Float64));
  bits @23 :List(Bool);
  services @24 :List(Service{k});
  union {{
    none @25 :Void;
    count @26 :UInt32;
    label @27 :Text;
    generic @28 :Generic{g}(Text, Plain{i});
  }}
  extra :group {{
    small @29 :Int16 = -{i % 1000};
    bytes @30 :Data;
    choice :union {{
      left @31 :Float32;
      right @32 :Generic{g}(Data, List(Text)).Inner(Plain{nxt});
    }}
  }}
  struct Nested {{
    value @0 :UInt8;
    owner @1 :Plain{i};
  }}
  enum Local {{ x @0; y @1; }}
  const limit :UInt32 = {i + 1};
  nested @33 :Nested;
  local @34 :Local = y;
}}
""")

    for k in range(interfaces):
        p = k % plains
        g = k % generics
        nk = (k + 1) % interfaces
        out.append(f"""interface Service{k} {{
  fetch @0 (id :UInt64, kind :Kind{k % enums}) -> (value :Plain{p});
  store @1 (value :Generic{g}(Text, Data)) -> ();
  convert @2 [X] (input :X) -> (output :Generic{g}(X, Text));
  pair @3 [A, B] (a :A, b :B) -> (both :Generic{g}(A, B));
  chain @4 (next :Service{nk}) -> (result :Service{k});
}}

interface Store{k}(T) extends (Service{k}) {{
  get @0 (key :Text) -> (value :T);
  map @1 [R] (value :T) -> (result :R, raw :AnyPointer);
}}
""")

    for i in range(0, plains, 10):
        out.append(f'const plainValue{i} :Plain{i} = (i32 = {i}, name = "const {i}", numbers = [1, 2, 3]);')
        out.append(f"const count{i} :UInt64 = {i * 31};")
        out.append(f'const label{i} :Text = "label {i}";')
        out.append(f"const ratios{i} :List(Float32) = [0.5, {i}.0, -1.25];")
        out.append(f"const kind{i} :Kind{i % enums} = three;")
    out.append("")
    return "\n".join(out)


def main() -> None:
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], "w") as f:
        f.write(schema(int(sys.argv[2])))


if __name__ == "__main__":
    main()
