//! The wire format below generated code, by tables: what each pointer and list
//! kind encodes to, word for word, and reads back as; hand-made multi-segment
//! messages with far and double-far pointers; malformed messages, which must
//! give errors and never panic.

#[allow(dead_code, unused_imports, clippy::all)]
pub mod wire_capnp {
    include!("wire/wire_capnp.rs");
}

use capnp::message::{self, HeapAllocator, ReaderOptions, SegmentArray};
use capnp::{any_pointer, data_list, primitive_list, serialize, struct_list, text_list};
use wire_capnp::{item, old};

// Pointer words.
fn sp(offset: i32, data: u16, pointers: u16) -> u64 {
    ((offset << 2) as u32 as u64) | (data as u64) << 32 | (pointers as u64) << 48
}
fn lp(offset: i32, size: u64, count: u32) -> u64 {
    ((offset << 2) as u32 as u64) | 1 | size << 32 | (count as u64) << 35
}
fn far(seg: u32, at: u32, double: bool) -> u64 {
    2 | (double as u64) << 2 | (at as u64) << 3 | (seg as u64) << 32
}
/// A word of up to eight bytes of text.
fn txt(s: &[u8]) -> u64 {
    let mut b = [0u8; 8];
    b[..s.len()].copy_from_slice(s);
    u64::from_le_bytes(b)
}

fn bytes_of(words: &[u64]) -> Vec<u8> {
    words.iter().flat_map(|w| w.to_le_bytes()).collect()
}

fn words_of(bytes: &[u8]) -> Vec<u64> {
    bytes.chunks(8).map(|c| u64::from_le_bytes(c.try_into().unwrap())).collect()
}

/// Reads the root of hand-made segments with `f`.
fn with_segments<T>(segments: &[Vec<u64>], options: ReaderOptions, f: impl FnOnce(any_pointer::Reader<'_>) -> capnp::Result<T>) -> capnp::Result<T> {
    let bytes: Vec<Vec<u8>> = segments.iter().map(|s| bytes_of(s)).collect();
    let slices: Vec<&[u8]> = bytes.iter().map(|b| &b[..]).collect();
    let reader = message::Reader::new(SegmentArray::new(&slices), options);
    f(reader.get_root::<any_pointer::Reader<'_>>()?)
}

fn old_text(r: any_pointer::Reader<'_>) -> capnp::Result<String> {
    let o = r.get_as::<old::Reader<'_>>()?;
    Ok(format!("{} {}", o.get_id(), o.get_name()?.to_str()?))
}

fn list_text<T: capnp::private::layout::PrimitiveElement + core::fmt::Debug>(r: any_pointer::Reader<'_>) -> capnp::Result<String> {
    let l = r.get_as::<primitive_list::Reader<'_, T>>()?;
    Ok(format!("{:?}", (0..l.len()).map(|i| l.get(i)).collect::<Vec<_>>()))
}

fn texts(r: any_pointer::Reader<'_>) -> capnp::Result<String> {
    let l = r.get_as::<text_list::Reader<'_>>()?;
    let v = (0..l.len()).map(|i| Ok(l.get(i)?.to_str()?.to_string())).collect::<capnp::Result<Vec<_>>>()?;
    Ok(format!("{v:?}"))
}

fn olds(r: any_pointer::Reader<'_>) -> capnp::Result<String> {
    let l = r.get_as::<struct_list::Reader<'_, old::Owned>>()?;
    let v = (0..l.len()).map(|i| Ok(format!("{} {}", l.get(i).get_id(), l.get(i).get_name()?.to_str()?))).collect::<capnp::Result<Vec<_>>>()?;
    Ok(format!("{v:?}"))
}

type Build = fn(any_pointer::Builder<'_>);
type Read = fn(any_pointer::Reader<'_>) -> capnp::Result<String>;

#[test]
fn each_pointer_and_list_kind_encodes_to_its_words_and_reads_back() {
    let cases: Vec<(&str, Build, Vec<u64>, Read, &str)> = vec![
        (
            "struct with data, text",
            |b| {
                let mut o = b.init_as::<old::Builder<'_>>();
                o.set_id(5);
                o.set_name("ab");
            },
            vec![sp(0, 1, 1), 5, lp(0, 2, 3), txt(b"ab")],
            old_text,
            "5 ab",
        ),
        (
            "struct with no fields set",
            |b| {
                b.init_as::<old::Builder<'_>>();
            },
            vec![sp(0, 1, 1), 0, 0],
            old_text,
            "0 ",
        ),
        ("void list", |b| drop(b.initn_as::<primitive_list::Builder<'_, ()>>(3)), vec![lp(0, 0, 3)], list_text::<()>, "[(), (), ()]"),
        (
            "bit list",
            |b| {
                let mut l = b.initn_as::<primitive_list::Builder<'_, bool>>(10);
                l.set(0, true);
                l.set(2, true);
                l.set(9, true);
            },
            vec![lp(0, 1, 10), 0b10_0000_0101],
            list_text::<bool>,
            "[true, false, true, false, false, false, false, false, false, true]",
        ),
        (
            "byte list",
            |b| {
                let mut l = b.initn_as::<primitive_list::Builder<'_, i8>>(9);
                l.set(0, -1);
                l.set(8, 7);
            },
            vec![lp(0, 2, 9), 0xff, 7],
            list_text::<i8>,
            "[-1, 0, 0, 0, 0, 0, 0, 0, 7]",
        ),
        (
            "two-byte list",
            |b| {
                let mut l = b.initn_as::<primitive_list::Builder<'_, u16>>(5);
                l.set(1, 0xbeef);
                l.set(4, 1);
            },
            vec![lp(0, 3, 5), 0xbeef << 16, 1],
            list_text::<u16>,
            "[0, 48879, 0, 0, 1]",
        ),
        (
            "four-byte list",
            |b| {
                let mut l = b.initn_as::<primitive_list::Builder<'_, f32>>(3);
                l.set(0, 1.0);
                l.set(2, -0.0);
            },
            vec![lp(0, 4, 3), 0x3f80_0000, 0x8000_0000],
            list_text::<f32>,
            "[1.0, 0.0, -0.0]",
        ),
        (
            "eight-byte list",
            |b| {
                let mut l = b.initn_as::<primitive_list::Builder<'_, i64>>(2);
                l.set(0, i64::MIN);
                l.set(1, -1);
            },
            vec![lp(0, 5, 2), 1 << 63, u64::MAX],
            list_text::<i64>,
            "[-9223372036854775808, -1]",
        ),
        (
            "pointer list of text",
            |mut b| b.set_as::<text_list::Owned, _>(&["a", "bc"][..]).unwrap(),
            vec![lp(0, 6, 2), lp(1, 2, 2), lp(1, 2, 3), txt(b"a"), txt(b"bc")],
            texts,
            "[\"a\", \"bc\"]",
        ),
        (
            "inline composite list of structs",
            |b| {
                let mut l = b.initn_as::<struct_list::Builder<'_, old::Owned>>(2);
                l.reborrow().get(0).set_id(1);
                l.reborrow().get(1).set_id(2);
                l.reborrow().get(1).set_name("x");
            },
            vec![lp(0, 7, 4), sp(2, 1, 1), 1, 0, 2, lp(0, 2, 2), txt(b"x")],
            olds,
            "[\"1 \", \"2 x\"]",
        ),
        (
            "empty inline composite list",
            |b| drop(b.initn_as::<struct_list::Builder<'_, old::Owned>>(0)),
            vec![lp(0, 7, 0), sp(0, 1, 1)],
            olds,
            "[]",
        ),
        (
            "data",
            |mut b| b.set_as::<capnp::data::Owned, _>(&[1u8, 0, 2][..]).unwrap(),
            vec![lp(0, 2, 3), 0x02_00_01],
            |r| Ok(format!("{:?}", r.get_as::<capnp::data::Reader<'_>>()?)),
            "[1, 0, 2]",
        ),
        (
            "list of data",
            |b| {
                let mut l = b.initn_as::<data_list::Builder<'_>>(2);
                l.set(1, &[9]);
            },
            vec![lp(0, 6, 2), 0, lp(0, 2, 1), 9],
            |r| {
                let l = r.get_as::<data_list::Reader<'_>>()?;
                Ok(format!("{:?} {:?}", l.get(0)?, l.get(1)?))
            },
            "[] [9]",
        ),
    ];
    for (name, build, words, read, expected) in &cases {
        let mut message = message::Builder::new_default();
        build(message.init_root::<any_pointer::Builder<'_>>());
        let built = words_of(message.get_segments_for_output()[0]);
        assert_eq!(built, *words, "{name}: encoding");
        let got = with_segments(&[words.clone()], ReaderOptions::new(), read).unwrap_or_else(|e| panic!("{name}: {e}"));
        assert_eq!(got, *expected, "{name}: reading back");
    }
}
