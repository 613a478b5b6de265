//! The wire format below generated code, by tables: what each pointer and list
//! kind encodes to, word for word, and reads back as; hand-made multi-segment
//! messages with far and double-far pointers; malformed messages, which must
//! give errors and never panic.

#[allow(dead_code, unused_imports, clippy::all)]
pub mod wire_capnp {
    include!("../../../tolvane/tests/goldens/runtime_wire/wire_capnp.rs");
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

/// The root read as an Old, as "id name".
fn old_root(segments: &[Vec<u64>]) -> capnp::Result<String> {
    with_segments(segments, ReaderOptions::new(), old_text)
}

#[test]
fn far_pointers_and_double_far_landing_pads_are_followed() {
    let content = [5, lp(0, 2, 3), txt(b"ab")];
    let cases: Vec<(&str, Vec<Vec<u64>>)> = vec![
        ("one segment", vec![[vec![sp(0, 1, 1)], content.to_vec()].concat()]),
        ("far pointer to a landing pad in another segment", vec![vec![far(1, 0, false)], [vec![sp(0, 1, 1)], content.to_vec()].concat()]),
        (
            "landing pad in the middle of its segment",
            vec![vec![far(1, 2, false)], [vec![0, 0, sp(0, 1, 1)], content.to_vec()].concat()],
        ),
        (
            "landing pad with an offset back to its object",
            vec![vec![far(1, 3, false)], [content.to_vec(), vec![sp(-4, 1, 1)]].concat()],
        ),
        (
            "double-far: the pad points at the content, the tag describes it",
            vec![vec![far(1, 0, true)], vec![far(2, 0, false), sp(0, 1, 1)], content.to_vec()],
        ),
        (
            "double-far into the content's own segment",
            vec![vec![far(1, 3, true)], [content.to_vec(), vec![far(1, 0, false), sp(0, 1, 1)]].concat()],
        ),
        (
            "text behind a far pointer of its own",
            vec![vec![sp(0, 1, 1), 5, far(2, 1, false)], vec![], vec![txt(b"ab"), lp(-2, 2, 3)]],
        ),
    ];
    for (name, segments) in &cases {
        assert_eq!(old_root(segments).unwrap_or_else(|e| panic!("{name}: {e}")), "5 ab", "{name}");
    }
}

#[test]
fn malformed_messages_give_errors() {
    let struct_at_1 = sp(0, 1, 1);
    let cases: Vec<(&str, Vec<Vec<u64>>)> = vec![
        ("struct past the end of its segment", vec![vec![sp(0, 1, 1), 5]]),
        ("struct before the start of its segment", vec![vec![sp(-3, 1, 0), 5]]),
        ("struct offset far past the end", vec![vec![sp(0x1fff_ffff, 1, 0)]]),
        ("text past the end of its segment", vec![vec![struct_at_1, 5, lp(0, 2, 30), txt(b"ab")]]),
        ("text without its NUL", vec![vec![struct_at_1, 5, lp(0, 2, 2), txt(b"ab")]]),
        ("text of no bytes at all", vec![vec![struct_at_1, 5, lp(0, 2, 0)]]),
        ("text that is not UTF-8", vec![vec![struct_at_1, 5, lp(0, 2, 3), txt(&[0xc3, 0x28])]]),
        ("text that is a list of words", vec![vec![struct_at_1, 5, lp(0, 5, 1), 0]]),
        ("text that is a struct", vec![vec![struct_at_1, 5, sp(0, 1, 0), 0]]),
        ("a list where a struct is expected", vec![vec![lp(0, 2, 3), 0]]),
        ("a capability where a struct is expected", vec![vec![3]]),
        ("a reserved kind of other pointer", vec![vec![3 | 4]]),
        ("far pointer to a segment the message lacks", vec![vec![far(7, 0, false)]]),
        ("far pointer's pad past the end of its segment", vec![vec![far(1, 5, false)], vec![0]]),
        ("far pointer's pad is a far pointer", vec![vec![far(1, 0, false)], vec![far(1, 0, false)]]),
        ("far pointer's pad points past its segment", vec![vec![far(1, 0, false)], vec![sp(0, 1, 1)]]),
        ("double-far pad of one word", vec![vec![far(1, 0, true)], vec![far(0, 0, false)]]),
        ("double-far pad that is not a far pointer", vec![vec![far(1, 0, true)], vec![sp(0, 1, 1), sp(0, 1, 1)]]),
        ("double-far pad that is itself double", vec![vec![far(1, 0, true)], vec![far(1, 0, true), sp(0, 1, 1)]]),
        ("double-far tag that is a far pointer", vec![vec![far(1, 0, true)], vec![far(2, 0, false), far(2, 0, false)], vec![5, 0]]),
        ("double-far content past its segment", vec![vec![far(1, 0, true)], vec![far(2, 1, false), sp(0, 1, 1)], vec![5]]),
        ("a first segment without a root pointer", vec![vec![]]),
    ];
    for (name, segments) in &cases {
        match old_root(segments) {
            Ok(v) => panic!("{name}: read as {v:?}, expected an error"),
            Err(e) => assert!(!e.extra.is_empty(), "{name}: an error without a message"),
        }
    }

    // Lists: read as the list types generated code asks for.
    let list_cases: Vec<(&str, Vec<u64>, Read)> = vec![
        ("list past the end of its segment", vec![lp(0, 4, 3), 0], list_text::<u32>),
        ("a bit list read as bytes", vec![lp(0, 1, 8), 0], list_text::<u8>),
        ("a byte list read as bits", vec![lp(0, 2, 8), 0], list_text::<bool>),
        ("a byte list read as four-byte numbers", vec![lp(0, 2, 8), 0], list_text::<u32>),
        ("a pointer list read as numbers", vec![lp(0, 6, 1), 0], list_text::<u16>),
        ("a number list read as text", vec![lp(0, 4, 2), 0], texts),
        ("a bit list read as structs", vec![lp(0, 1, 8), 0], olds),
        ("structs whose tag claims more than the list holds", vec![lp(0, 7, 2), sp(3, 1, 0), 0, 0], olds),
        ("structs whose tag is not a struct pointer", vec![lp(0, 7, 1), lp(1, 2, 1), 0], olds),
        ("structs without data read as numbers", vec![lp(0, 7, 1), sp(1, 0, 1), 0], list_text::<u8>),
        ("structs without pointers read as text", vec![lp(0, 7, 1), sp(1, 1, 0), 0], texts),
        ("a struct where a list is expected", vec![sp(0, 1, 0), 0], list_text::<u8>),
    ];
    for (name, words, read) in &list_cases {
        if let Ok(v) = with_segments(&[words.clone()], ReaderOptions::new(), read) {
            panic!("{name}: read as {v:?}, expected an error");
        }
    }
}

#[test]
fn primitive_and_pointer_lists_read_as_structs_and_structs_as_their_first_field() {
    let cases: Vec<(&str, Vec<u64>, Read, &str)> = vec![
        ("four-byte numbers as structs", vec![lp(0, 4, 2), 7 | 9 << 32], olds, "[\"7 \", \"9 \"]"),
        ("bytes as structs: a four-byte field past one byte reads as its default", vec![lp(0, 2, 2), 0xff_01], olds, "[\"0 \", \"0 \"]"),
        ("text pointers as structs", vec![lp(0, 6, 1), lp(0, 2, 2), txt(b"z")], |r| {
            let l = r.get_as::<struct_list::Reader<'_, old::Owned>>()?;
            Ok(format!("{} {:?}", l.len(), l.get(0).get_id()))
        }, "1 0"),
        ("structs as their first number", vec![lp(0, 7, 4), sp(2, 1, 1), 3, 0, 4, 0], list_text::<u32>, "[3, 4]"),
        ("structs as their first pointer", vec![lp(0, 7, 2), sp(1, 1, 1), 3, lp(0, 2, 2), txt(b"q")], texts, "[\"q\"]"),
    ];
    for (name, words, read, expected) in &cases {
        let got = with_segments(&[words.clone()], ReaderOptions::new(), read).unwrap_or_else(|e| panic!("{name}: {e}"));
        assert_eq!(got, *expected, "{name}");
    }
}

/// An Item read whole, recursively.
fn walk(item: item::Reader<'_>) -> capnp::Result<usize> {
    let mut n = item.get_name()?.to_str()?.len() + item.get_blob()?.len() + item.get_values()?.len() as usize;
    n += item.get_id() as usize % 7 + item.get_greeting()?.len();
    let words = item.get_words()?;
    for i in 0..words.len() {
        n += words.get(i)?.to_str()?.len();
    }
    let nested = item.get_nested()?;
    for i in 0..nested.len() {
        n += nested.get(i)?.len() as usize;
    }
    let children = item.get_children()?;
    for i in 0..children.len() {
        n += walk(children.get(i))?;
    }
    if item.has_child() {
        n += walk(item.get_child()?)?;
    }
    if item.has_any() {
        n += walk(item.get_any().get_as()?)?;
    }
    Ok(n)
}

fn walk_root(segments: &[Vec<u64>], options: ReaderOptions) -> capnp::Result<usize> {
    with_segments(segments, options, |r| walk(r.get_as()?))
}

#[test]
fn loops_amplification_and_deep_nesting_are_stopped() {
    // Item: 3 data words, 16 pointers; child is pointer 10.
    let item_tag = sp(0, 3, 16);
    let child_at = 1 + 3 + 10; // word of the root item's child pointer

    // A child pointer that points back at the item that holds it.
    let mut cycle = vec![0u64; 1 + 19];
    cycle[0] = item_tag;
    cycle[child_at] = sp(1 - (child_at as i32 + 1), 3, 16);
    let err = walk_root(&[cycle], ReaderOptions::new()).unwrap_err();
    assert!(err.extra.contains("nesting"), "{err}");

    // The same loop with a traversal limit too small for 64 visits.
    let mut cycle = vec![0u64; 1 + 19];
    cycle[0] = item_tag;
    cycle[child_at] = sp(1 - (child_at as i32 + 1), 3, 16);
    let err = walk_root(&[cycle], *ReaderOptions::new().nesting_limit(1000).traversal_limit_in_words(Some(500))).unwrap_err();
    assert!(err.extra.contains("read limit"), "{err}");

    // Many list elements that all point at one list of 100 words: small on
    // the wire, large to traverse.
    let n = 2000usize;
    let nested_at = 1 + 3 + 6;
    let mut fan = vec![0u64; 1 + 19];
    fan[0] = item_tag;
    let list_at = fan.len();
    fan[nested_at] = lp(list_at as i32 - (nested_at as i32 + 1), 6, n as u32);
    let bytes_at = list_at + n;
    for i in 0..n {
        fan.push(lp(bytes_at as i32 - (list_at + i) as i32 - 1, 2, 800));
    }
    fan.extend(std::iter::repeat(0).take(100));
    let options = *ReaderOptions::new().traversal_limit_in_words(Some(20_000));
    let err = walk_root(&[fan.clone()], options).unwrap_err();
    assert!(err.extra.contains("read limit"), "{err}");
    assert!(walk_root(&[fan], ReaderOptions::new()).is_ok());

    // A list of empty structs counts one word per element.
    // (A tag's offset field is its element count: here 100 million.)
    let empty_structs = vec![lp(0, 7, 0), 100_000_000u64 << 2];
    let err = with_segments(&[empty_structs], ReaderOptions::new(), olds).unwrap_err();
    assert!(err.extra.contains("read limit"), "{err}");
    let voids = vec![lp(0, 0, (1 << 29) - 1)];
    let err = with_segments(&[voids.clone()], ReaderOptions::new(), list_text::<()>).unwrap_err();
    assert!(err.extra.contains("read limit"), "{err}");
    let ok = with_segments(&[voids], *ReaderOptions::new().traversal_limit_in_words(None), |r| {
        Ok(r.get_as::<primitive_list::Reader<'_, ()>>()?.len())
    });
    assert_eq!(ok.unwrap(), (1 << 29) - 1);

    // A chain of 70 items, each the child of the one before.
    let depth = 70;
    let mut chain = vec![item_tag];
    for level in 0..depth {
        let start = chain.len();
        chain.extend(std::iter::repeat(0).take(19));
        if level + 1 < depth {
            let child = start + 3 + 10;
            chain[child] = sp((start + 19) as i32 - (child as i32 + 1), 3, 16);
        }
    }
    let err = walk_root(&[chain.clone()], ReaderOptions::new()).unwrap_err();
    assert!(err.extra.contains("nesting"), "{err}");
    assert!(walk_root(&[chain], *ReaderOptions::new().nesting_limit(100)).is_ok());
}

#[test]
fn truncated_and_oversized_framing_gives_errors() {
    let mut message = message::Builder::new(HeapAllocator::new().first_segment_words(4));
    {
        let mut item = message.init_root::<item::Builder<'_>>();
        item.set_name("framing");
        item.reborrow().init_child().set_id(3);
    }
    let bytes = serialize::write_message_to_words(&message);
    assert!(message.get_segments_for_output().len() > 1);
    for len in 0..bytes.len() {
        assert!(serialize::read_message(&bytes[..len], ReaderOptions::new()).is_err(), "{len} of {} bytes", bytes.len());
    }
    let whole = serialize::read_message(&bytes[..], ReaderOptions::new()).unwrap();
    assert_eq!(walk(whole.get_root().unwrap()).unwrap(), "framing".len() + 3 + "hello".len() * 2);

    let table = |count: u32, sizes: &[u32]| -> Vec<u8> {
        let mut b = count.to_le_bytes().to_vec();
        for s in sizes {
            b.extend_from_slice(&s.to_le_bytes());
        }
        b
    };
    let cases: Vec<(&str, Vec<u8>)> = vec![
        ("4 Gi segments", table(u32::MAX, &[])),
        ("513 segments", [table(512, &[0; 513]), vec![0; 4]].concat()),
        ("a segment larger than the traversal limit", [table(0, &[u32::MAX]), vec![0; 64]].concat()),
        ("segments larger than the limit together", [table(1, &[5 << 20, 5 << 20]), vec![0; 4]].concat()),
    ];
    for (name, bytes) in &cases {
        assert!(serialize::read_message(&bytes[..], ReaderOptions::new()).is_err(), "{name}");
    }
}

#[test]
fn damaged_messages_never_panic() {
    // Every byte of a message of every kind of field, replaced by values that
    // make pointers point anywhere: reading it whole, and copying it into a
    // new message, gives a value or an error, never a panic.
    let mut message = message::Builder::new(HeapAllocator::new().first_segment_words(16));
    {
        let mut item = message.init_root::<item::Builder<'_>>();
        item.set_name("damage");
        item.set_blob(&[1, 2, 3][..]);
        item.set_values(&[1, 2][..]).unwrap();
        item.set_words(&["x", "yz"][..]).unwrap();
        item.reborrow().init_nested(2).init(1, 3);
        let mut children = item.reborrow().init_children(2);
        children.reborrow().get(1).set_name("c");
        item.reborrow().init_child().set_id(4);
        item.reborrow().get_any().init_as::<item::Builder<'_>>().set_id(5);
    }
    let bytes = serialize::write_message_to_words(&message);
    // A small budget: a damaged count can make a list of a million empty
    // elements, which the default budget lets a reader visit.
    let options = *ReaderOptions::new().traversal_limit_in_words(Some(4096));
    let mut outcomes = [0usize; 2];
    for i in 0..bytes.len() {
        for value in [0x00, 0x01, 0x02, 0x03, 0x07, 0x7f, 0x80, 0xfc, 0xff] {
            let mut damaged = bytes.clone();
            damaged[i] = value;
            let result = serialize::read_message(&damaged[..], options).and_then(|m| {
                let root = m.get_root::<item::Reader<'_>>()?;
                let _ = root.total_size();
                // A deep copy reads the whole message too, and writes it.
                let mut copy = message::Builder::new(HeapAllocator::new().first_segment_words(8));
                let copied = copy.set_root::<item::Owned>(root);
                walk(root)?;
                copied
            });
            outcomes[result.is_ok() as usize] += 1;
        }
    }
    assert!(outcomes[0] > 0 && outcomes[1] > 0, "errors and successes: {outcomes:?}");
}

#[test]
fn a_segment_table_that_claims_more_than_the_stream_holds_allocates_no_more() {
    // 2^31 words claimed, with no traversal limit, and eight bytes sent.
    let mut bytes = 0u32.to_le_bytes().to_vec();
    bytes.extend_from_slice(&(1u32 << 31).to_le_bytes());
    bytes.extend_from_slice(&[0; 8]);
    let options = *ReaderOptions::new().traversal_limit_in_words(None);
    let err = serialize::read_message(&bytes[..], options).err().expect("a truncated message");
    assert!(err.extra.contains("premature end"), "{err}");
}

/// A capability that only counts the references to it that are alive.
struct Counted {
    tag: u32,
    alive: std::rc::Rc<core::cell::Cell<i32>>,
}

impl Counted {
    fn new(tag: u32, alive: &std::rc::Rc<core::cell::Cell<i32>>) -> Box<dyn capnp::capability::ClientHook> {
        alive.set(alive.get() + 1);
        Box::new(Counted { tag, alive: alive.clone() })
    }
}

impl capnp::capability::ClientHook for Counted {
    fn add_ref(&self) -> Box<dyn capnp::capability::ClientHook> {
        Counted::new(self.tag, &self.alive)
    }
    fn as_any(&self) -> &dyn core::any::Any {
        self
    }
}

impl Drop for Counted {
    fn drop(&mut self) {
        self.alive.set(self.alive.get() - 1);
    }
}

fn tag_of(hook: capnp::Result<Box<dyn capnp::capability::ClientHook>>) -> capnp::Result<u32> {
    Ok(hook?.as_any().downcast_ref::<Counted>().expect("a Counted").tag)
}

#[test]
fn capability_pointers_index_their_message_cap_table() {
    use capnp::capability::FromClientHook;
    use capnp::private::layout::CapTable;
    use capnp::traits::{Imbue, ImbueMut};
    let alive = std::rc::Rc::new(core::cell::Cell::new(0));
    let cap_of = |any: any_pointer::Reader<'_>| tag_of(any.get_as_capability::<capnp::capability::Client>().map(|c| c.into_client_hook()));

    let mut caps = CapTable::new();
    let mut message = message::Builder::new_default();
    {
        let mut item = message.init_root::<item::Builder<'_>>();
        item.imbue_mut(&mut caps);
        item.reborrow().init_any().set_as_capability(Counted::new(7, &alive));
        item.reborrow().init_child().init_any().set_as_capability(Counted::new(8, &alive));
        // Overwriting a capability drops the table's reference to the old one.
        item.reborrow().get_child().unwrap().init_any().set_as_capability(Counted::new(9, &alive));
        assert_eq!(alive.get(), 2);
        assert_eq!(cap_of(item.reborrow().get_any().into_reader()).ok(), Some(7));
        assert_eq!(cap_of(item.reborrow().into_reader().get_child().unwrap().get_any()).ok(), Some(9));
    }
    assert_eq!(caps.iter().map(|c| c.is_some()).collect::<Vec<_>>(), [true, false, true]);
    let segments: Vec<Vec<u8>> = message.get_segments_for_output().iter().map(|s| s.to_vec()).collect();
    let words = words_of(&segments[0]);
    // The root's `any` (pointer 5 of the struct) holds index 0.
    assert!(words.contains(&3), "{words:x?}");
    assert!(words.contains(&(3 | 2 << 32)), "{words:x?}");

    let slices: Vec<&[u8]> = segments.iter().map(|s| &s[..]).collect();
    let read = message::Reader::new(SegmentArray::new(&slices), ReaderOptions::new());
    let mut root = read.get_root::<item::Reader<'_>>().unwrap();
    // Without a table, a capability pointer is an error, not a panic.
    assert!(cap_of(root.get_any()).is_err());
    root.imbue(&caps);
    assert_eq!(cap_of(root.get_any()).ok(), Some(7));
    assert_eq!(cap_of(root.get_child().unwrap().get_any()).ok(), Some(9));
    assert!(root.get_child().unwrap().get_any().get_as::<capnp::text::Reader<'_>>().is_err());
    assert!(cap_of(read.get_root::<any_pointer::Reader<'_>>().unwrap()).is_err(), "a struct pointer");
    let short: CapTable = vec![None];
    let mut dangling = read.get_root::<item::Reader<'_>>().unwrap();
    dangling.imbue(&short);
    assert!(cap_of(dangling.get_any()).is_err(), "an entry that was dropped");
    assert!(cap_of(dangling.get_child().unwrap().get_any()).is_err(), "an index past the table's end");

    // A copy into another message adds references to that message's table.
    let before = alive.get();
    let mut other_caps = CapTable::new();
    let mut other = message::Builder::new_default();
    let mut copy = other.init_root::<item::Builder<'_>>();
    copy.imbue_mut(&mut other_caps);
    copy.set_child(root).unwrap();
    assert_eq!(cap_of(copy.reborrow().get_child().unwrap().get_child().unwrap().get_any().into_reader()).ok(), Some(9));
    assert_eq!(alive.get(), before + 2);
    drop(other_caps);
    drop(caps);
    assert_eq!(alive.get(), 0);
}
