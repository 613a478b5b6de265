//! Scalars at their extremes, Text and Data, every kind of list, nested structs.

use crate::harness::{check, check_bits, check_text, finish, new_message, open, show, Case, Outcome};
use crate::values_capnp::{blobs, lists, node, scalars, tree, Colour};

pub fn cases() -> Vec<Case> {
    vec![
        Case { name: "scalars_max", write: || write_scalars(&MAX), read: |b| read_scalars(b, &MAX), show: show!(scalars::Reader<'_>) },
        Case { name: "scalars_min", write: || write_scalars(&MIN), read: |b| read_scalars(b, &MIN), show: show!(scalars::Reader<'_>) },
        Case { name: "scalars_nan", write: || write_scalars(&NAN), read: |b| read_scalars(b, &NAN), show: show!(scalars::Reader<'_>) },
        Case { name: "scalars_tiny", write: || write_scalars(&TINY), read: |b| read_scalars(b, &TINY), show: show!(scalars::Reader<'_>) },
        Case { name: "blobs", write: write_blobs, read: read_blobs, show: show!(blobs::Reader<'_>) },
        Case { name: "lists", write: write_lists, read: read_lists, show: show!(lists::Reader<'_>) },
        Case { name: "tree", write: write_tree, read: read_tree, show: show!(tree::Reader<'_>) },
    ]
}

struct Scalars {
    bool: bool,
    int8: i8,
    int16: i16,
    int32: i32,
    int64: i64,
    uint8: u8,
    uint16: u16,
    uint32: u32,
    uint64: u64,
    float32: f32,
    float64: f64,
    colour: Colour,
    bool2: bool,
    int8b: i8,
}

const MAX: Scalars = Scalars {
    bool: true,
    int8: i8::MAX,
    int16: i16::MAX,
    int32: i32::MAX,
    int64: i64::MAX,
    uint8: u8::MAX,
    uint16: u16::MAX,
    uint32: u32::MAX,
    uint64: u64::MAX,
    float32: f32::MAX,
    float64: f64::INFINITY,
    colour: Colour::Blue,
    bool2: false,
    int8b: -1,
};
const MIN: Scalars = Scalars {
    bool: false,
    int8: i8::MIN,
    int16: i16::MIN,
    int32: i32::MIN,
    int64: i64::MIN,
    uint8: 0,
    uint16: 0,
    uint32: 0,
    uint64: 0,
    float32: -0.0,
    float64: -0.0,
    colour: Colour::Red,
    bool2: true,
    int8b: i8::MIN,
};
const NAN: Scalars = Scalars {
    bool: true,
    int8: -1,
    int16: -1,
    int32: -1,
    int64: -1,
    uint8: 0x80,
    uint16: 0x8000,
    uint32: 0x8000_0000,
    uint64: 0x8000_0000_0000_0000,
    float32: f32::NAN,
    float64: f64::NAN,
    colour: Colour::Green,
    bool2: true,
    int8b: 1,
};
const TINY: Scalars = Scalars {
    bool: false,
    int8: 1,
    int16: 1,
    int32: 1,
    int64: 1,
    uint8: 1,
    uint16: 1,
    uint32: 1,
    uint64: 1,
    float32: f32::NEG_INFINITY,
    float64: f64::MIN_POSITIVE,
    colour: Colour::Blue,
    bool2: false,
    int8b: 0,
};

fn write_scalars(v: &Scalars) -> Outcome<Vec<u8>> {
    let mut message = new_message!();
    let mut s = message.init_root::<scalars::Builder>();
    s.set_void(());
    s.set_bool(v.bool);
    s.set_int8(v.int8);
    s.set_int16(v.int16);
    s.set_int32(v.int32);
    s.set_int64(v.int64);
    s.set_uint8(v.uint8);
    s.set_uint16(v.uint16);
    s.set_uint32(v.uint32);
    s.set_uint64(v.uint64);
    s.set_float32(v.float32);
    s.set_float64(v.float64);
    s.set_colour(v.colour);
    s.set_bool2(v.bool2);
    s.set_int8b(v.int8b);
    // Read back through the builder before writing.
    check!(s.reborrow().get_int64(), v.int64);
    check!(s.reborrow().get_bool2(), v.bool2);
    finish!(message)
}

fn read_scalars(bytes: &[u8], v: &Scalars) -> Outcome<()> {
    let message = open!(bytes);
    let s = message.get_root::<scalars::Reader>()?;
    s.get_void();
    check!(s.get_bool(), v.bool);
    check!(s.get_int8(), v.int8);
    check!(s.get_int16(), v.int16);
    check!(s.get_int32(), v.int32);
    check!(s.get_int64(), v.int64);
    check!(s.get_uint8(), v.uint8);
    check!(s.get_uint16(), v.uint16);
    check!(s.get_uint32(), v.uint32);
    check!(s.get_uint64(), v.uint64);
    check_bits!(s.get_float32(), v.float32);
    check_bits!(s.get_float64(), v.float64);
    check!(s.get_colour()?, v.colour);
    check!(s.get_bool2(), v.bool2);
    check!(s.get_int8b(), v.int8b);
    Ok(())
}

const NON_ASCII: &str = "h\u{e9}llo w\u{f6}rld \u{2713} \u{1f600}";
const WITH_NULS: &[u8] = &[0, 1, 0, 0xff, 0x7f, 0x80, 0];

fn write_blobs() -> Outcome<Vec<u8>> {
    let mut message = new_message!();
    let mut b = message.init_root::<blobs::Builder>();
    b.set_text(NON_ASCII);
    b.set_data(WITH_NULS);
    b.set_empty_text("");
    b.set_empty_data(&[]);
    check!(b.has_unset(), false);
    check!(b.has_empty_text(), true);
    finish!(message)
}

fn read_blobs(bytes: &[u8]) -> Outcome<()> {
    let message = open!(bytes);
    let b = message.get_root::<blobs::Reader>()?;
    check_text!(b.get_text(), NON_ASCII);
    check!(b.get_data()?, WITH_NULS);
    check!(b.has_empty_text(), true);
    check_text!(b.get_empty_text(), "");
    check!(b.has_empty_data(), true);
    check!(b.get_empty_data()?.len(), 0);
    check!(b.has_unset(), false);
    check_text!(b.get_unset(), "");
    Ok(())
}

fn write_lists() -> Outcome<Vec<u8>> {
    let mut message = new_message!();
    let mut l = message.init_root::<lists::Builder>();
    l.reborrow().init_voids(3);
    {
        let mut bools = l.reborrow().init_bools(10);
        for (i, v) in [true, false, false, true, true, false, true, false, false, true].into_iter().enumerate() {
            bools.set(i as u32, v);
        }
    }
    fill(l.reborrow().init_int8s(3), &[i8::MIN, 0, i8::MAX]);
    fill(l.reborrow().init_int16s(3), &[i16::MIN, -1, i16::MAX]);
    fill(l.reborrow().init_int32s(3), &[i32::MIN, 1, i32::MAX]);
    fill(l.reborrow().init_int64s(2), &[i64::MIN, i64::MAX]);
    fill(l.reborrow().init_uint8s(3), &[0, 0x80, u8::MAX]);
    fill(l.reborrow().init_uint16s(2), &[1, u16::MAX]);
    fill(l.reborrow().init_uint32s(2), &[2, u32::MAX]);
    fill(l.reborrow().init_uint64s(2), &[3, u64::MAX]);
    fill(l.reborrow().init_float32s(3), &[1.5, -0.0, f32::INFINITY]);
    fill(l.reborrow().init_float64s(3), &[-2.25, f64::NEG_INFINITY, 1e300]);
    {
        let mut texts = l.reborrow().init_texts(3);
        texts.set(0, "one".into());
        texts.set(1, "".into());
        texts.set(2, NON_ASCII.into());
    }
    {
        let mut datas = l.reborrow().init_datas(3);
        datas.set(0, &[0, 0, 0]);
        datas.set(1, &[]);
        datas.set(2, &[0xde, 0xad]);
    }
    {
        let mut structs = l.reborrow().init_structs(2);
        fill_node(structs.reborrow().get(0), 1, "first", Colour::Green);
        let mut second = structs.reborrow().get(1);
        second.set_id(2);
        fill_node(second.init_child(), 3, "child", Colour::Blue);
    }
    {
        let mut colours = l.reborrow().init_colours(3);
        colours.set(0, Colour::Blue);
        colours.set(1, Colour::Red);
        colours.set(2, Colour::Green);
    }
    {
        let mut outer = l.reborrow().init_int32_lists(3);
        fill(outer.reborrow().init(0, 2), &[1, -1]);
        outer.reborrow().init(1, 0);
        fill(outer.reborrow().init(2, 1), &[i32::MIN]);
    }
    {
        let mut outer = l.reborrow().init_text_lists(2);
        let mut first = outer.reborrow().init(0, 2);
        first.set(0, "a".into());
        first.set(1, "b".into());
        outer.reborrow().init(1, 0);
    }
    {
        let mut outer = l.reborrow().init_struct_lists(2);
        let inner = outer.reborrow().init(0, 1);
        fill_node(inner.get(0), 9, "nine", Colour::Red);
        let mut inner = outer.reborrow().init(1, 2);
        fill_node(inner.reborrow().get(1), 10, "ten", Colour::Blue);
    }
    {
        let mut outer = l.reborrow().init_bool_lists(2);
        fill(outer.reborrow().init(0, 9), &[true, false, false, false, false, false, false, false, true]);
        fill(outer.reborrow().init(1, 1), &[true]);
    }
    l.reborrow().init_empty(0);
    l.reborrow().init_empty_structs(0);
    l.reborrow().init_empty_texts(0);
    check!(l.has_unset(), false);
    finish!(message)
}

fn fill<T: capnp::private::layout::PrimitiveElement + Copy>(mut list: capnp::primitive_list::Builder<'_, T>, values: &[T]) {
    for (i, v) in values.iter().enumerate() {
        list.set(i as u32, *v);
    }
}

fn fill_node(mut n: node::Builder<'_>, id: u32, name: &str, colour: Colour) {
    n.set_id(id);
    n.set_name(name);
    n.set_colour(colour);
}

fn check_node(n: node::Reader<'_>, id: u32, name: &str, colour: Colour) -> Outcome<()> {
    check!(n.get_id(), id);
    check_text!(n.get_name(), name);
    check!(n.get_colour()?, colour);
    Ok(())
}

fn values<T: capnp::private::layout::PrimitiveElement + Copy>(list: capnp::primitive_list::Reader<'_, T>) -> Vec<T> {
    (0..list.len()).map(|i| list.get(i)).collect()
}

fn read_lists(bytes: &[u8]) -> Outcome<()> {
    let message = open!(bytes);
    let l = message.get_root::<lists::Reader>()?;
    check!(l.get_voids()?.len(), 3);
    check!(values(l.get_bools()?), vec![true, false, false, true, true, false, true, false, false, true]);
    check!(values(l.get_int8s()?), vec![i8::MIN, 0, i8::MAX]);
    check!(values(l.get_int16s()?), vec![i16::MIN, -1, i16::MAX]);
    check!(values(l.get_int32s()?), vec![i32::MIN, 1, i32::MAX]);
    check!(values(l.get_int64s()?), vec![i64::MIN, i64::MAX]);
    check!(values(l.get_uint8s()?), vec![0, 0x80, u8::MAX]);
    check!(values(l.get_uint16s()?), vec![1, u16::MAX]);
    check!(values(l.get_uint32s()?), vec![2, u32::MAX]);
    check!(values(l.get_uint64s()?), vec![3, u64::MAX]);
    let f32s: Vec<u32> = values(l.get_float32s()?).iter().map(|f| f.to_bits()).collect();
    check!(f32s, vec![1.5f32.to_bits(), (-0.0f32).to_bits(), f32::INFINITY.to_bits()]);
    check!(values(l.get_float64s()?), vec![-2.25, f64::NEG_INFINITY, 1e300]);
    let texts = l.get_texts()?;
    check!(texts.len(), 3);
    check_text!(texts.get(0), "one");
    check_text!(texts.get(1), "");
    check_text!(texts.get(2), NON_ASCII);
    let datas = l.get_datas()?;
    check!(datas.len(), 3);
    check!(datas.get(0)?, &[0u8, 0, 0][..]);
    check!(datas.get(1)?.len(), 0);
    check!(datas.get(2)?, &[0xdeu8, 0xad][..]);
    let structs = l.get_structs()?;
    check!(structs.len(), 2);
    check_node(structs.get(0), 1, "first", Colour::Green)?;
    check!(structs.get(0).has_child(), false);
    check!(structs.get(1).get_id(), 2);
    check!(structs.get(1).has_name(), false);
    check_node(structs.get(1).get_child()?, 3, "child", Colour::Blue)?;
    let colours = l.get_colours()?;
    check!(colours.len(), 3);
    check!(colours.get(0)?, Colour::Blue);
    check!(colours.get(1)?, Colour::Red);
    check!(colours.get(2)?, Colour::Green);
    let outer = l.get_int32_lists()?;
    check!(outer.len(), 3);
    check!(values(outer.get(0)?), vec![1, -1]);
    check!(outer.get(1)?.len(), 0);
    check!(values(outer.get(2)?), vec![i32::MIN]);
    let outer = l.get_text_lists()?;
    check!(outer.len(), 2);
    check!(outer.get(0)?.len(), 2);
    check_text!(outer.get(0)?.get(0), "a");
    check_text!(outer.get(0)?.get(1), "b");
    check!(outer.get(1)?.len(), 0);
    let outer = l.get_struct_lists()?;
    check!(outer.len(), 2);
    check!(outer.get(0)?.len(), 1);
    check_node(outer.get(0)?.get(0), 9, "nine", Colour::Red)?;
    check!(outer.get(1)?.len(), 2);
    check_node(outer.get(1)?.get(0), 0, "", Colour::Red)?;
    check_node(outer.get(1)?.get(1), 10, "ten", Colour::Blue)?;
    let outer = l.get_bool_lists()?;
    check!(values(outer.get(0)?), vec![true, false, false, false, false, false, false, false, true]);
    check!(values(outer.get(1)?), vec![true]);
    check!(l.has_empty(), true);
    check!(l.get_empty()?.len(), 0);
    check!(l.get_empty_structs()?.len(), 0);
    check!(l.get_empty_texts()?.len(), 0);
    check!(l.has_unset(), false);
    check!(l.get_unset()?.len(), 0);
    check!(l.has_unset_structs(), false);
    check!(l.get_unset_structs()?.len(), 0);
    Ok(())
}

fn write_tree() -> Outcome<Vec<u8>> {
    let mut message = new_message!();
    let mut t = message.init_root::<tree::Builder>();
    {
        let mut root = t.reborrow().init_root();
        fill_node(root.reborrow(), 1, "root", Colour::Red);
        let mut child = root.init_child();
        fill_node(child.reborrow(), 2, "middle", Colour::Green);
        fill_node(child.init_child(), 3, "leaf", Colour::Blue);
    }
    t.set_label("a tree");
    t.set_weight(0.125);
    {
        let mut forest = t.reborrow().init_forest(2);
        let mut first = forest.reborrow().get(0);
        first.set_id(10);
        fill_node(first.init_child(), 11, "under ten", Colour::Green);
        fill_node(forest.reborrow().get(1), 20, "twenty", Colour::Blue);
    }
    // A struct set from a reader is copied deeply.
    let copied = {
        let root = t.reborrow().get_root()?;
        root.into_reader().get_child()?.get_child()?.get_name()?.to_str()?.to_string()
    };
    check!(copied.as_str(), "leaf");
    finish!(message)
}

fn read_tree(bytes: &[u8]) -> Outcome<()> {
    let message = open!(bytes);
    let t = message.get_root::<tree::Reader>()?;
    let root = t.get_root()?;
    check_node(root, 1, "root", Colour::Red)?;
    check_node(root.get_child()?, 2, "middle", Colour::Green)?;
    check_node(root.get_child()?.get_child()?, 3, "leaf", Colour::Blue)?;
    check!(root.get_child()?.get_child()?.has_child(), false);
    check_text!(t.get_label(), "a tree");
    check!(t.get_weight(), 0.125);
    let forest = t.get_forest()?;
    check!(forest.len(), 2);
    check!(forest.get(0).get_id(), 10);
    check_node(forest.get(0).get_child()?, 11, "under ten", Colour::Green)?;
    check_node(forest.get(1), 20, "twenty", Colour::Blue)?;
    Ok(())
}
