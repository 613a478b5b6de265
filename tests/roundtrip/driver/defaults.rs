//! Schema defaults of every kind: read from an empty message, from one where
//! every field was set to its default, and from one where every field holds
//! another value. Constants read through the generated items.

use crate::harness::{check, check_bits, check_text, finish, new_message, open, show, Case, Outcome};
use crate::defaults_capnp as d;
use crate::defaults_capnp::{defaults, holder, leaf, Colour};

pub fn cases() -> Vec<Case> {
    vec![
        Case { name: "defaults_empty", write: write_empty, read: read_defaults, show: show!(defaults::Reader<'_>) },
        Case { name: "defaults_explicit", write: write_explicit, read: read_defaults, show: show!(defaults::Reader<'_>) },
        Case { name: "defaults_other", write: write_other, read: read_other, show: show!(defaults::Reader<'_>) },
        Case { name: "constants", write: write_constants, read: read_constants, show: show!(holder::Reader<'_>) },
    ]
}

fn write_empty() -> Outcome<Vec<u8>> {
    let mut message = new_message!();
    let r = message.init_root::<defaults::Builder>();
    // A builder reads the defaults too.
    check!(r.reborrow_as_reader().get_int16(), 12345);
    check!(r.reborrow_as_reader().get_colour()?, Colour::Blue);
    finish!(message)
}

fn leaf_values(l: leaf::Reader<'_>) -> Outcome<(i32, String)> {
    Ok((l.get_a(), l.get_t()?.to_str()?.to_string()))
}

fn ints<T: capnp::private::layout::PrimitiveElement + Copy>(list: capnp::primitive_list::Reader<'_, T>) -> Vec<T> {
    (0..list.len()).map(|i| list.get(i)).collect()
}

fn read_defaults(bytes: &[u8]) -> Outcome<()> {
    let message = open!(bytes);
    let r = message.get_root::<defaults::Reader>()?;
    check!(r.get_bool(), true);
    check!(r.get_int8(), -128);
    check!(r.get_int16(), 12345);
    check!(r.get_int32(), i32::MIN);
    check!(r.get_int64(), i64::MIN);
    check!(r.get_uint8(), u8::MAX);
    check!(r.get_uint16(), u16::MAX);
    check!(r.get_uint32(), u32::MAX);
    check!(r.get_uint64(), u64::MAX);
    check_bits!(r.get_float32(), 1.5f32);
    check_bits!(r.get_float32_neg(), -0.0f32);
    check_bits!(r.get_float32_inf(), f32::INFINITY);
    check_bits!(r.get_float32_nan(), f32::NAN);
    check_bits!(r.get_float64(), -2.75f64);
    check_bits!(r.get_float64_neg(), -0.0f64);
    check_bits!(r.get_float64_inf(), f64::NEG_INFINITY);
    check_bits!(r.get_float64_nan(), f64::NAN);
    check!(r.get_colour()?, Colour::Blue);
    check_text!(r.get_text(), "quote \" tab \t \u{e9}");
    check!(r.get_data()?, &[0u8, 1, 0xfe, 0xff][..]);
    check!(leaf_values(r.get_leaf()?)?, (7, "seven".to_string()));
    check!(ints(r.get_bools()?), vec![true, false, true]);
    check!(ints(r.get_int32s()?), vec![1, -2, 3]);
    check!(ints(r.get_float64s()?), vec![0.5, -1.25]);
    let texts = r.get_texts()?;
    check!(texts.len(), 3);
    check_text!(texts.get(0), "a");
    check_text!(texts.get(1), "");
    check_text!(texts.get(2), "c");
    let datas = r.get_datas()?;
    check!(datas.len(), 2);
    check!(datas.get(0)?, &[1u8][..]);
    check!(datas.get(1)?.len(), 0);
    let colours = r.get_colours()?;
    check!((colours.len(), colours.get(0)?, colours.get(1)?), (2, Colour::Green, Colour::Red));
    let leaves = r.get_leaves()?;
    check!(leaves.len(), 2);
    // A struct inside a default keeps its own defaults where unset.
    check!(leaf_values(leaves.get(0))?, (1, "leaf".to_string()));
    check!(leaf_values(leaves.get(1))?, (11, "two".to_string()));
    let lists = r.get_lists()?;
    check!(lists.len(), 3);
    check!(ints(lists.get(0)?), vec![1]);
    check!(ints(lists.get(1)?), Vec::<i32>::new());
    check!(ints(lists.get(2)?), vec![2, 3]);
    check_text!(r.get_empty_text(), "");
    check!(r.get_empty_list()?.len(), 0);
    check!(leaf_values(r.get_empty_leaf()?)?, (11, "leaf".to_string()));
    let group = r.get_group();
    check!(group.get_int16(), 300);
    check_text!(group.get_text(), "in a group");
    check!(group.get_colour()?, Colour::Green);
    check!(r.get_bool2(), false);
    check!(r.get_bool3(), true);
    Ok(())
}

fn write_explicit() -> Outcome<Vec<u8>> {
    let mut message = new_message!();
    let mut r = message.init_root::<defaults::Builder>();
    r.set_bool(true);
    r.set_int8(-128);
    r.set_int16(12345);
    r.set_int32(i32::MIN);
    r.set_int64(i64::MIN);
    r.set_uint8(u8::MAX);
    r.set_uint16(u16::MAX);
    r.set_uint32(u32::MAX);
    r.set_uint64(u64::MAX);
    r.set_float32(1.5);
    r.set_float32_neg(-0.0);
    r.set_float32_inf(f32::INFINITY);
    r.set_float32_nan(f32::NAN);
    r.set_float64(-2.75);
    r.set_float64_neg(-0.0);
    r.set_float64_inf(f64::NEG_INFINITY);
    r.set_float64_nan(f64::NAN);
    r.set_colour(Colour::Blue);
    r.set_text("quote \" tab \t \u{e9}");
    r.set_data(&[0, 1, 0xfe, 0xff]);
    {
        let mut l = r.reborrow().init_leaf();
        l.set_a(7);
        l.set_t("seven");
    }
    r.set_bools(&[true, false, true][..])?;
    r.set_int32s(&[1, -2, 3][..])?;
    r.set_float64s(&[0.5, -1.25][..])?;
    {
        let mut texts = r.reborrow().init_texts(3);
        texts.set(0, "a".into());
        texts.set(1, "".into());
        texts.set(2, "c".into());
    }
    {
        let mut datas = r.reborrow().init_datas(2);
        datas.set(0, &[1]);
        datas.set(1, &[]);
    }
    {
        let mut colours = r.reborrow().init_colours(2);
        colours.set(0, Colour::Green);
        colours.set(1, Colour::Red);
    }
    {
        let mut leaves = r.reborrow().init_leaves(2);
        leaves.reborrow().get(0).set_a(1);
        leaves.reborrow().get(1).set_t("two");
    }
    {
        let mut lists = r.reborrow().init_lists(3);
        lists.reborrow().init(0, 1).set(0, 1);
        lists.reborrow().init(1, 0);
        let mut last = lists.reborrow().init(2, 2);
        last.set(0, 2);
        last.set(1, 3);
    }
    r.set_empty_text("");
    r.reborrow().init_empty_list(0);
    r.reborrow().init_empty_leaf();
    {
        let mut group = r.reborrow().get_group();
        group.set_int16(300);
        group.set_text("in a group");
        group.set_colour(Colour::Green);
    }
    r.set_bool2(false);
    r.set_bool3(true);
    finish!(message)
}

fn write_other() -> Outcome<Vec<u8>> {
    let mut message = new_message!();
    let mut r = message.init_root::<defaults::Builder>();
    r.set_bool(false);
    r.set_int8(0);
    r.set_int16(0);
    r.set_int32(0);
    r.set_int64(0);
    r.set_uint8(0);
    r.set_uint16(0);
    r.set_uint32(0);
    r.set_uint64(0);
    r.set_float32(0.0);
    r.set_float32_neg(0.0);
    r.set_float32_inf(0.0);
    r.set_float32_nan(0.0);
    r.set_float64(0.0);
    r.set_float64_neg(0.0);
    r.set_float64_inf(f64::INFINITY);
    r.set_float64_nan(1.0);
    r.set_colour(Colour::Red);
    r.set_text("");
    r.set_data(&[]);
    r.reborrow().init_leaf().set_a(0);
    r.reborrow().init_bools(0);
    r.set_int32s(&[0][..])?;
    r.set_float64s(&[][..])?;
    r.reborrow().init_texts(0);
    r.reborrow().init_datas(0);
    r.reborrow().init_colours(1).set(0, Colour::Red);
    r.reborrow().init_leaves(1);
    r.reborrow().init_lists(0);
    r.set_empty_text("x");
    r.set_empty_list(&[5][..])?;
    {
        let mut group = r.reborrow().get_group();
        group.set_int16(0);
        group.set_text("");
        group.set_colour(Colour::Red);
    }
    r.set_bool2(true);
    r.set_bool3(false);
    finish!(message)
}

fn read_other(bytes: &[u8]) -> Outcome<()> {
    let message = open!(bytes);
    let r = message.get_root::<defaults::Reader>()?;
    check!(r.get_bool(), false);
    check!((r.get_int8(), r.get_int16(), r.get_int32(), r.get_int64()), (0, 0, 0, 0));
    check!((r.get_uint8(), r.get_uint16(), r.get_uint32(), r.get_uint64()), (0, 0, 0, 0));
    check_bits!(r.get_float32(), 0.0f32);
    check_bits!(r.get_float32_neg(), 0.0f32);
    check_bits!(r.get_float32_inf(), 0.0f32);
    check_bits!(r.get_float32_nan(), 0.0f32);
    check_bits!(r.get_float64(), 0.0f64);
    check_bits!(r.get_float64_neg(), 0.0f64);
    check_bits!(r.get_float64_inf(), f64::INFINITY);
    check_bits!(r.get_float64_nan(), 1.0f64);
    check!(r.get_colour()?, Colour::Red);
    check_text!(r.get_text(), "");
    check!(r.get_data()?.len(), 0);
    // A set struct reads its own defaults where unset, not the field's.
    check!(leaf_values(r.get_leaf()?)?, (0, "leaf".to_string()));
    check!(r.get_bools()?.len(), 0);
    check!(ints(r.get_int32s()?), vec![0]);
    check!(r.get_float64s()?.len(), 0);
    check!(r.get_texts()?.len(), 0);
    check!(r.get_datas()?.len(), 0);
    check!(r.get_colours()?.len(), 1);
    check!(r.get_colours()?.get(0)?, Colour::Red);
    check!(r.get_leaves()?.len(), 1);
    check!(leaf_values(r.get_leaves()?.get(0))?, (11, "leaf".to_string()));
    check!(r.get_lists()?.len(), 0);
    check_text!(r.get_empty_text(), "x");
    check!(ints(r.get_empty_list()?), vec![5]);
    check!(r.has_empty_leaf(), false);
    let group = r.get_group();
    check!(group.get_int16(), 0);
    check_text!(group.get_text(), "");
    check!(group.get_colour()?, Colour::Red);
    check!(r.get_bool2(), true);
    check!(r.get_bool3(), false);
    Ok(())
}

fn write_constants() -> Outcome<Vec<u8>> {
    let mut message = new_message!();
    let mut h = message.init_root::<holder::Builder>();
    h.set_bool(d::BOOL_CONST);
    h.set_int8(d::INT8_CONST);
    h.set_int16(d::INT16_CONST);
    h.set_int32(d::INT32_CONST);
    h.set_int64(d::INT64_CONST);
    h.set_uint8(d::UINT8_CONST);
    h.set_uint16(d::UINT16_CONST);
    h.set_uint32(d::UINT32_CONST);
    h.set_uint64(d::UINT64_CONST);
    h.set_float32(d::FLOAT32_CONST);
    h.set_float64(d::FLOAT64_CONST);
    h.set_colour(d::COLOUR_CONST);
    h.set_text(d::TEXT_CONST);
    h.set_data(d::DATA_CONST);
    h.set_leaf(d::LEAF_CONST.get()?)?;
    h.set_int32s(d::INT32S_CONST.get()?)?;
    h.set_texts(d::TEXTS_CONST.get()?)?;
    h.set_leaves(d::LEAVES_CONST.get()?)?;
    h.set_lists(d::LISTS_CONST.get()?)?;
    h.set_colours(d::COLOURS_CONST.get()?)?;
    finish!(message)
}

fn read_constants(bytes: &[u8]) -> Outcome<()> {
    let message = open!(bytes);
    let h = message.get_root::<holder::Reader>()?;
    check!(h.get_bool(), true);
    check!(d::BOOL_CONST, true);
    check!((h.get_int8(), d::INT8_CONST), (i8::MIN, i8::MIN));
    check!((h.get_int16(), d::INT16_CONST), (i16::MIN, i16::MIN));
    check!((h.get_int32(), d::INT32_CONST), (i32::MAX, i32::MAX));
    check!((h.get_int64(), d::INT64_CONST), (i64::MIN, i64::MIN));
    check!((h.get_uint8(), d::UINT8_CONST), (u8::MAX, u8::MAX));
    check!((h.get_uint16(), d::UINT16_CONST), (u16::MAX, u16::MAX));
    check!((h.get_uint32(), d::UINT32_CONST), (u32::MAX, u32::MAX));
    check!((h.get_uint64(), d::UINT64_CONST), (u64::MAX, u64::MAX));
    check_bits!(h.get_float32(), d::FLOAT32_CONST);
    check_bits!(d::FLOAT32_CONST, -1.5e30f32);
    check_bits!(h.get_float64(), d::FLOAT64_CONST);
    check_bits!(d::FLOAT64_CONST, 6.02214076e23f64);
    check!((h.get_colour()?, d::COLOUR_CONST), (Colour::Green, Colour::Green));
    check_text!(h.get_text(), d::TEXT_CONST);
    check!(d::TEXT_CONST, "con\"st \u{e9}");
    check!(h.get_data()?, d::DATA_CONST);
    check!(d::DATA_CONST, &[0u8, 0xff, 0x10][..]);
    check!(leaf_values(h.get_leaf()?)?, leaf_values(d::LEAF_CONST.get()?)?);
    check!(leaf_values(d::LEAF_CONST.get()?)?, (-5, "const leaf".to_string()));
    check!(ints(h.get_int32s()?), ints(d::INT32S_CONST.get()?));
    check!(ints(d::INT32S_CONST.get()?), vec![7, -8, 9]);
    let texts = d::TEXTS_CONST.get()?;
    check!(texts.len(), 3);
    check_text!(texts.get(0), "x");
    check_text!(texts.get(1), "");
    check_text!(texts.get(2), "z");
    check!(h.get_texts()?.len(), 3);
    check_text!(h.get_texts()?.get(2), "z");
    let leaves = d::LEAVES_CONST.get()?;
    check!(leaves.len(), 2);
    check!(leaf_values(leaves.get(0))?, (1, "one".to_string()));
    check!(leaf_values(leaves.get(1))?, (2, "leaf".to_string()));
    check!(leaf_values(h.get_leaves()?.get(1))?, (2, "leaf".to_string()));
    let lists = d::LISTS_CONST.get()?;
    check!(lists.len(), 3);
    check!(ints(lists.get(0)?), vec![1u16, 2]);
    check!(ints(lists.get(1)?), Vec::<u16>::new());
    check!(ints(lists.get(2)?), vec![u16::MAX]);
    check!(ints(h.get_lists()?.get(2)?), vec![u16::MAX]);
    let colours = d::COLOURS_CONST.get()?;
    check!((colours.len(), colours.get(0)?, colours.get(1)?), (2, Colour::Blue, Colour::Red));
    check!(h.get_colours()?.get(0)?, Colour::Blue);
    Ok(())
}
