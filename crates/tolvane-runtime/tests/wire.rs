//! The data layer on the wire: messages built through generated
//! code (the generator's output for tests/wire/wire.capnp, kept as the golden
//! file tolvane/tests/goldens/runtime_wire/wire_capnp.rs) and read back,
//! compared with Debian's `capnp` tool in both directions, hand-made
//! multi-segment messages, and malformed messages that must give errors, not
//! panics.

#[allow(dead_code, unused_imports, clippy::all)]
pub mod wire_capnp {
    include!("../../../tolvane/tests/goldens/runtime_wire/wire_capnp.rs");
}

use std::io::Write;
use std::process::{Command, Stdio};

use capnp::message::{self, HeapAllocator, ReaderOptions};
use capnp::serialize;
use wire_capnp::{item, old, Shade};

const SCHEMA: &str = concat!(env!("CARGO_MANIFEST_DIR"), "/tests/wire/wire.capnp");

/// Runs `capnp convert FORMATS wire.capnp TYPE` on `input`; `None` when the
/// tool is not installed (the caller then skips, saying so).
fn capnp_convert(formats: &str, type_name: &str, input: &[u8]) -> Option<Vec<u8>> {
    let child = Command::new("capnp")
        .args(["convert", "--short", formats, SCHEMA, type_name])
        .stdin(Stdio::piped())
        .stdout(Stdio::piped())
        .stderr(Stdio::piped())
        .spawn();
    let mut child = match child {
        Ok(child) => child,
        Err(e) => {
            // Straight to stderr: the test harness does not capture it there,
            // so the skip shows in the test's output.
            let _ = writeln!(std::io::stderr(), "skipped: cannot run the capnp tool ({e}); the comparison with it is not made");
            return None;
        }
    };
    child.stdin.take().unwrap().write_all(input).unwrap();
    let out = child.wait_with_output().unwrap();
    assert!(out.status.success(), "capnp convert {formats} failed: {}", String::from_utf8_lossy(&out.stderr));
    Some(out.stdout)
}

fn to_bytes(message: &message::Builder) -> Vec<u8> {
    let mut bytes = Vec::new();
    serialize::write_message(&mut bytes, message).unwrap();
    bytes
}

fn read(bytes: &[u8]) -> capnp::Result<message::Reader> {
    serialize::read_message(bytes, ReaderOptions::new())
}

/// Everything an Item holds, read through generated readers into one text,
/// so that a test compares one value and a malformed message shows up as
/// the error of one call.
fn dump(item: item::Reader<'_>) -> capnp::Result<String> {
    let mut out = format!(
        "id={} flag={} count={} ratio={:?} limit={:?} on={} shade={:?} name={:?}",
        item.get_id(),
        item.get_flag(),
        item.get_count(),
        item.get_ratio(),
        item.get_limit(),
        item.get_on(),
        item.get_shade().map(|s| s as u16),
        item.get_name()?.to_str()?
    );
    if item.has_blob() {
        out += &format!(" blob={:?}", item.get_blob()?);
    }
    if item.has_values() {
        let l = item.get_values()?;
        out += &format!(" values={:?}", (0..l.len()).map(|i| l.get(i)).collect::<Vec<_>>());
    }
    if item.has_bits() {
        let l = item.get_bits()?;
        out += &format!(" bits={:?}", (0..l.len()).map(|i| l.get(i)).collect::<Vec<_>>());
    }
    if item.has_words() {
        let l = item.get_words()?;
        let words = (0..l.len()).map(|i| Ok(l.get(i)?.to_str()?.to_string())).collect::<capnp::Result<Vec<_>>>()?;
        out += &format!(" words={words:?}");
    }
    if item.has_nested() {
        let l = item.get_nested()?;
        let mut nested = Vec::new();
        for i in 0..l.len() {
            let inner = l.get(i)?;
            nested.push((0..inner.len()).map(|j| inner.get(j)).collect::<Vec<_>>());
        }
        out += &format!(" nested={nested:?}");
    }
    if item.has_big() {
        let l = item.get_big()?;
        out += &format!(" big={:?}", (0..l.len()).map(|i| l.get(i)).collect::<Vec<_>>());
    }
    if item.has_voids() {
        out += &format!(" voids={}", item.get_voids()?.len());
    }
    if item.has_small() {
        let l = item.get_small()?;
        out += &format!(" small={:?}", (0..l.len()).map(|i| l.get(i)).collect::<Vec<_>>());
    }
    if item.has_shades() {
        let l = item.get_shades()?;
        out += &format!(" shades={:?}", (0..l.len()).map(|i| l.get(i).map(|s| s as u16)).collect::<Vec<_>>());
    }
    if item.has_any() {
        out += &format!(" any=[{}]", dump(item.get_any().get_as::<item::Reader<'_>>()?)?);
    }
    if item.has_child() {
        out += &format!(" child=[{}]", dump(item.get_child()?)?);
    }
    if item.has_children() {
        let l = item.get_children()?;
        for i in 0..l.len() {
            out += &format!(" children[{i}]=[{}]", dump(l.get(i))?);
        }
    }
    Ok(out)
}

/// Fills every kind of field, nested one level.
fn fill(mut item: item::Builder<'_>) {
    item.set_id(u32::MAX);
    item.set_flag(true);
    item.set_count(i8::MIN);
    item.set_ratio(-0.0);
    item.set_limit(f32::INFINITY);
    item.set_on(false);
    item.set_shade(Shade::Light);
    item.set_name("héllo");
    item.set_blob(&[0, 1, 0, 255][..]);
    item.set_values(&[i16::MIN, -1, 0, i16::MAX][..]).unwrap();
    item.set_bits(&[true, false, true, true, false, false, false, false, true][..]).unwrap();
    item.set_words(&["a", "", "ünï"][..]).unwrap();
    {
        let mut nested = item.reborrow().init_nested(3);
        nested.reborrow().init(0, 2).set(1, 9);
        nested.reborrow().init(2, 1).set(0, 255);
    }
    item.set_big(&[u64::MAX, 0, 1 << 63][..]).unwrap();
    item.reborrow().init_voids(5);
    item.set_small(&[1.5, f32::MIN_POSITIVE][..]).unwrap();
    item.set_shades(&[Shade::Dark, Shade::Light][..]).unwrap();
    {
        let mut children = item.reborrow().init_children(2);
        children.reborrow().get(0).set_id(1);
        children.reborrow().get(1).set_name("second");
    }
    item.reborrow().init_child().set_id(77);
    item.reborrow().get_any().init_as::<item::Builder<'_>>().set_name("any");
}

const FILLED_TEXT: &str = "(id = 4294967295, flag = true, name = \"héllo\", blob = \"\\000\\001\\000\\377\", \
values = [-32768, -1, 0, 32767], children = [(id = 1, flag = false, ratio = 0, count = -5, limit = 1.5, on = true, shade = dark), \
(id = 0, flag = false, name = \"second\", ratio = 0, count = -5, limit = 1.5, on = true, shade = dark)], ratio = -0, count = -128, \
bits = [true, false, true, true, false, false, false, false, true], words = [\"a\", \"\", \"ünï\"], \
nested = [[0, 9], [], [255]], big = [18446744073709551615, 0, 9223372036854775808], voids = [void, void, void, void, void], \
any = <opaque pointer>, child = (id = 77, flag = false, ratio = 0, count = -5, limit = 1.5, on = true, shade = dark), \
small = [1.5, 1.1754944e-38], limit = inf, on = false, shade = light, shades = [dark, light])\n";

#[test]
fn built_messages_read_back_and_print_as_capnp_prints_them() {
    type Build = fn(item::Builder<'_>);
    let cases: &[(&str, Build, &str)] = &[
        ("an empty struct reads as its defaults", |_| {}, "(id = 0, flag = false, ratio = 0, count = -5, limit = 1.5, on = true, shade = dark)\n"),
        (
            "fields set to their defaults are stored as zero and read back",
            |mut i| {
                i.set_count(-5);
                i.set_limit(1.5);
                i.set_on(true);
                i.set_shade(Shade::Dark);
            },
            "(id = 0, flag = false, ratio = 0, count = -5, limit = 1.5, on = true, shade = dark)\n",
        ),
        ("every kind of field", fill, FILLED_TEXT),
        (
            "empty text, data and lists are not null",
            |mut i| {
                i.set_name("");
                i.set_blob(&[][..]);
                i.reborrow().init_values(0);
                i.reborrow().init_children(0);
            },
            "(id = 0, flag = false, name = \"\", blob = \"\", values = [], children = [], ratio = 0, count = -5, limit = 1.5, on = true, shade = dark)\n",
        ),
    ];
    for (name, build, expected) in cases {
        for first_segment_words in [1024, 1, 3] {
            let mut message = message::Builder::new(HeapAllocator::new().first_segment_words(first_segment_words));
            build(message.init_root::<item::Builder<'_>>());
            let bytes = to_bytes(&message);
            // Our own reader reads what the builder's reader reads.
            let built = dump(message.get_root_as_reader::<item::Reader<'_>>().unwrap()).unwrap();
            let reader = read(&bytes).unwrap();
            let back = dump(reader.get_root::<item::Reader<'_>>().unwrap()).unwrap();
            assert_eq!(back, built, "{name} ({first_segment_words}-word first segment)");
            if first_segment_words == 1 {
                assert!(message.get_segments_for_output().len() > 1, "{name}: expected several segments");
            }
            let Some(text) = capnp_convert("binary:text", "Item", &bytes) else { return };
            let text = String::from_utf8(text).unwrap();
            assert_eq!(text, *expected, "{name} ({first_segment_words}-word first segment)");
        }
    }
}

#[test]
fn messages_capnp_encodes_read_back() {
    let cases: &[(&str, &str)] = &[
        ("(id = 5)", "id=5 flag=false count=-5 ratio=0.0 limit=1.5 on=true shade=Ok(1) name=\"\""),
        (
            "(id = 4294967295, count = -128, ratio = -0.0, limit = nan, on = false, shade = light, name = \"\\xce\\xbb\")",
            "id=4294967295 flag=false count=-128 ratio=-0.0 limit=NaN on=false shade=Ok(0) name=\"λ\"",
        ),
        (
            "(values = [-32768, 32767], bits = [true, false, true], words = [\"x\", \"\"], big = [18446744073709551615], voids = [void, void], small = [-1.5], shades = [dark])",
            "id=0 flag=false count=-5 ratio=0.0 limit=1.5 on=true shade=Ok(1) name=\"\" values=[-32768, 32767] bits=[true, false, true] \
words=[\"x\", \"\"] big=[18446744073709551615] voids=2 small=[-1.5] shades=[Ok(1)]",
        ),
        (
            "(blob = \"a\\x00b\", nested = [[1, 2], [], [3]], child = (id = 3, child = (id = 4)), children = [(id = 1), (name = \"two\")])",
            "id=0 flag=false count=-5 ratio=0.0 limit=1.5 on=true shade=Ok(1) name=\"\" blob=[97, 0, 98] nested=[[1, 2], [], [3]] \
child=[id=3 flag=false count=-5 ratio=0.0 limit=1.5 on=true shade=Ok(1) name=\"\" child=[id=4 flag=false count=-5 ratio=0.0 limit=1.5 on=true shade=Ok(1) name=\"\"]] \
children[0]=[id=1 flag=false count=-5 ratio=0.0 limit=1.5 on=true shade=Ok(1) name=\"\"] \
children[1]=[id=0 flag=false count=-5 ratio=0.0 limit=1.5 on=true shade=Ok(1) name=\"two\"]",
        ),
    ];
    for (text, expected) in cases {
        let Some(bytes) = capnp_convert("text:binary", "Item", text.as_bytes()) else { return };
        let reader = read(&bytes).unwrap();
        assert_eq!(dump(reader.get_root::<item::Reader<'_>>().unwrap()).unwrap(), *expected, "{text}");
    }
}

#[test]
fn pointer_defaults_read_from_the_generated_words() {
    let mut message = message::Builder::new_default();
    let root = message.init_root::<item::Builder<'_>>().into_reader();
    assert_eq!(root.get_greeting().unwrap().to_str().unwrap(), "hello");
    let primes = root.get_primes().unwrap();
    assert_eq!((0..primes.len()).map(|i| primes.get(i)).collect::<Vec<_>>(), [2, 3, 5]);
    let defaulted = root.get_defaulted().unwrap();
    assert_eq!((defaulted.get_id(), defaulted.get_name().unwrap().to_str().unwrap()), (9, "dflt"));
    assert!(!root.has_defaulted() && !root.has_greeting());

    // A builder's getter copies the default into the message, where it can change.
    let mut message = message::Builder::new_default();
    let mut root = message.init_root::<item::Builder<'_>>();
    root.reborrow().get_defaulted().unwrap().set_id(10);
    root.reborrow().get_primes().unwrap().set(0, 7);
    assert_eq!(root.reborrow().get_greeting().unwrap().into_reader().to_str().unwrap(), "hello");
    let r = root.into_reader();
    assert_eq!(r.get_defaulted().unwrap().get_id(), 10);
    assert_eq!(r.get_defaulted().unwrap().get_name().unwrap().to_str().unwrap(), "dflt");
    assert_eq!(r.get_primes().unwrap().get(0), 7);
    assert!(r.has_greeting() && r.has_primes());
}

#[test]
fn constants_read_from_the_generated_words() {
    let answer = wire_capnp::ANSWER.get().unwrap();
    assert_eq!(answer.get_id(), 42);
    assert_eq!(answer.get_name().unwrap().to_str().unwrap(), "const");
    assert_eq!(answer.get_children().unwrap().get(0).get_id(), 1);
    assert_eq!(answer.get_count(), -5);
}

#[test]
fn any_pointer_holds_any_object() {
    let mut message = message::Builder::new_default();
    let mut root = message.init_root::<item::Builder<'_>>();
    assert!(root.reborrow().get_any().is_null());
    let mut other = message::Builder::new_default();
    {
        let mut o = other.init_root::<item::Builder<'_>>();
        o.set_id(3);
        o.set_name("copied");
        o.reborrow().init_child().set_id(4);
    }
    let source = other.get_root_as_reader::<item::Reader<'_>>().unwrap();
    root.reborrow().get_any().set_as::<item::Owned, _>(source).unwrap();
    {
        let any = root.reborrow().into_reader().get_any();
        assert!(!any.is_null());
        let back = any.get_as::<item::Reader<'_>>().unwrap();
        assert_eq!((back.get_id(), back.get_name().unwrap().to_str().unwrap()), (3, "copied"));
        assert_eq!(back.get_child().unwrap().get_id(), 4);
    }
    root.reborrow().get_any().init_as::<capnp::text::Builder<'_>>();
    root.reborrow().get_any().set_as::<capnp::text::Owned, _>("text now").unwrap();
    assert_eq!(root.reborrow().into_reader().get_any().get_as::<capnp::text::Reader<'_>>().unwrap().to_str().unwrap(), "text now");
    root.reborrow().get_any().clear();
    assert!(root.reborrow().get_any().is_null());
    // The copy is deep: the source message is unchanged and independent.
    assert_eq!(source.get_name().unwrap().to_str().unwrap(), "copied");
}

#[test]
fn set_copies_struct_and_list_values_deeply() {
    let mut source = message::Builder::new_default();
    fill(source.init_root::<item::Builder<'_>>());
    let src = source.get_root_as_reader::<item::Reader<'_>>().unwrap();
    for first_segment_words in [1024, 2] {
        let mut message = message::Builder::new(HeapAllocator::new().first_segment_words(first_segment_words));
        let mut root = message.init_root::<item::Builder<'_>>();
        root.set_child(src).unwrap();
        root.set_children(src.get_children().unwrap()).unwrap();
        root.set_words(src.get_words().unwrap()).unwrap();
        root.set_nested(src.get_nested().unwrap()).unwrap();
        root.set_bits(src.get_bits().unwrap()).unwrap();
        let r = message.get_root_as_reader::<item::Reader<'_>>().unwrap();
        assert_eq!(dump(r.get_child().unwrap()).unwrap(), dump(src).unwrap());
        let bytes = to_bytes(&message);
        let back = read(&bytes).unwrap();
        let back = back.get_root::<item::Reader<'_>>().unwrap();
        assert_eq!(dump(back.get_child().unwrap()).unwrap(), dump(src).unwrap());
        assert_eq!(back.get_children().unwrap().get(1).get_name().unwrap().to_str().unwrap(), "second");
        assert_eq!(back.get_words().unwrap().get(2).unwrap().to_str().unwrap(), "ünï");
        assert_eq!(back.get_nested().unwrap().get(2).unwrap().get(0), 255);
        assert_eq!(back.get_bits().unwrap().len(), 9);
    }
}

#[test]
fn an_old_message_reads_with_new_code_and_the_other_way_round() {
    // Old writer, new reader: the new fields read as their defaults.
    let mut message = message::Builder::new_default();
    {
        let mut o = message.init_root::<old::Builder<'_>>();
        o.set_id(12);
        o.set_name("old");
    }
    let bytes = to_bytes(&message);
    let reader = read(&bytes).unwrap();
    let item = reader.get_root::<item::Reader<'_>>().unwrap();
    assert_eq!(
        dump(item).unwrap(),
        "id=12 flag=false count=-5 ratio=0.0 limit=1.5 on=true shade=Ok(1) name=\"old\""
    );
    assert_eq!(item.get_greeting().unwrap().to_str().unwrap(), "hello");

    // New writer, old reader: the old fields are where they were.
    let mut message = message::Builder::new_default();
    fill(message.init_root::<item::Builder<'_>>());
    let bytes = to_bytes(&message);
    let reader = read(&bytes).unwrap();
    let o = reader.get_root::<old::Reader<'_>>().unwrap();
    assert_eq!((o.get_id(), o.get_name().unwrap().to_str().unwrap()), (u32::MAX, "héllo"));

    // A builder of the new version grows an old struct in place of the old
    // one; with small segments its moved pointers need landing pads (with a
    // 4-word first segment, full when the name is relinked, a double-far one).
    for first_segment_words in [1024, 1, 4, 5] {
        let mut message = message::Builder::new(HeapAllocator::new().first_segment_words(first_segment_words));
        {
            let mut o = message.init_root::<old::Builder<'_>>();
            o.set_id(12);
            o.set_name("old");
        }
        {
            let mut item = message.get_root::<item::Builder<'_>>().unwrap();
            item.set_ratio(2.5);
            item.reborrow().init_child().set_id(1);
        }
        let bytes = to_bytes(&message);
        let reader = read(&bytes).unwrap();
        let item = reader.get_root::<item::Reader<'_>>().unwrap();
        assert_eq!((item.get_id(), item.get_ratio(), item.get_child().unwrap().get_id()), (12, 2.5, 1));
        assert_eq!(item.get_name().unwrap().to_str().unwrap(), "old");
        if let Some(text) = capnp_convert("binary:text", "Item", &bytes) {
            assert_eq!(
                String::from_utf8(text).unwrap(),
                "(id = 12, flag = false, name = \"old\", ratio = 2.5, count = -5, child = (id = 1, flag = false, \
ratio = 0, count = -5, limit = 1.5, on = true, shade = dark), limit = 1.5, on = true, shade = dark)\n",
                "{first_segment_words}-word first segment"
            );
        }
    }
}

#[test]
fn unknown_enumerants_are_not_in_schema() {
    let mut message = message::Builder::new_default();
    message.init_root::<item::Builder<'_>>();
    let mut bytes = to_bytes(&message);
    // Root struct's data section starts at byte 16 (8 of framing, 8 of root
    // pointer); shade is the u16 at data byte 6.
    bytes[16 + 6] = 6;
    let reader = read(&bytes).unwrap();
    let item = reader.get_root::<item::Reader<'_>>().unwrap();
    assert_eq!(item.get_shade().err(), Some(capnp::NotInSchema(7)));
}

#[test]
fn builders_edit_what_they_built() {
    let mut message = message::Builder::new_default();
    let mut root = message.init_root::<item::Builder<'_>>();
    // Text initialised with a length, filled in pieces.
    {
        let mut name = root.reborrow().init_name(5);
        name.push_str("ab");
        name.reborrow().push_str("cde");
    }
    // Lists and data got back from the message and changed in place.
    root.set_values(&[1, 2, 3][..]).unwrap();
    root.reborrow().get_values().unwrap().set(1, -2);
    root.set_blob(&[1, 2][..]);
    root.reborrow().get_blob().unwrap()[0] = 9;
    root.set_shades(&[Shade::Light][..]).unwrap();
    root.reborrow().get_shades().unwrap().set(0, Shade::Dark);
    root.reborrow().get_words().unwrap();
    root.reborrow().init_words(2).set(1, "w".into());
    // A struct copied into a list element, and overwritten fields.
    let mut other = message::Builder::new_default();
    fill(other.init_root::<item::Builder<'_>>());
    let src = other.get_root_as_reader::<item::Reader<'_>>().unwrap();
    root.reborrow().init_children(2).set_with_caveats(1, src.get_child().unwrap()).unwrap();
    root.set_child(src).unwrap();
    root.set_child(src.get_child().unwrap()).unwrap();
    let r = message.get_root_as_reader::<item::Reader<'_>>().unwrap();
    assert_eq!(r.get_name().unwrap().to_str().unwrap(), "abcde");
    let values = r.get_values().unwrap();
    assert_eq!((0..values.len()).map(|i| values.get(i)).collect::<Vec<_>>(), [1, -2, 3]);
    assert_eq!(r.get_blob().unwrap(), &[9, 2]);
    assert_eq!(r.get_shades().unwrap().get(0), Ok(Shade::Dark));
    assert_eq!(r.get_words().unwrap().get(1).unwrap().to_str().unwrap(), "w");
    assert_eq!(r.get_children().unwrap().get(1).get_id(), 77);
    assert_eq!(dump(r.get_child().unwrap()).unwrap(), dump(src.get_child().unwrap()).unwrap());

    // Overwritten objects were zeroed: the message has as many non-zero
    // words as a fresh copy of its root, which has no orphans.
    let mut copy = message::Builder::new_default();
    copy.set_root::<item::Owned>(r).unwrap();
    assert_eq!(nonzero_words(&message), nonzero_words(&copy));
    assert_eq!(dump(copy.get_root_as_reader().unwrap()).unwrap(), dump(r).unwrap());
}

fn nonzero_words(m: &message::Builder) -> usize {
    let segments = m.get_segments_for_output();
    segments.iter().map(|s| s.chunks(8).filter(|w| w.iter().any(|b| *b != 0)).count()).sum()
}

#[test]
fn total_size_counts_every_object() {
    let mut message = message::Builder::new_default();
    fill(message.init_root::<item::Builder<'_>>());
    let bytes = to_bytes(&message);
    let reader = read(&bytes).unwrap();
    let size = reader.get_root::<item::Reader<'_>>().unwrap().total_size().unwrap();
    // One segment and nothing orphaned: every word but the root pointer.
    assert_eq!(size.word_count as usize, message.size_in_words() - 1);
    assert_eq!(size.cap_count, 0);
}

#[test]
fn a_builder_grows_a_list_written_by_an_older_version() {
    // Lists of an older Item (as Old structs) and of what became Item (as
    // UInt32s, the type of its first field), copied into children, then
    // written through new builders: each list is moved into one of full-size
    // Items first.
    let mut olds = message::Builder::new_default();
    {
        let mut l = olds.init_root::<capnp::any_pointer::Builder<'_>>().initn_as::<capnp::struct_list::Builder<'_, old::Owned>>(2);
        l.reborrow().get(0).set_id(1);
        l.reborrow().get(1).set_name("one");
    }
    let mut numbers = message::Builder::new_default();
    numbers.set_root::<capnp::primitive_list::Owned<u32>>(&[7u32, 9][..]).unwrap();
    let cases: [(&str, &message::Builder, &str); 2] = [
        (
            "structs of an older version",
            &olds,
            "children = [(id = 1, flag = false, ratio = 0, count = -5, child = (id = 5, flag = false, ratio = 0, count = -5, \
limit = 1.5, on = true, shade = dark), limit = 1.5, on = true, shade = dark), (id = 0, flag = false, name = \"one\", ratio = 2.5, \
count = -5, limit = 1.5, on = true, shade = dark)]",
        ),
        (
            "numbers that became structs",
            &numbers,
            "children = [(id = 7, flag = false, ratio = 0, count = -5, child = (id = 5, flag = false, ratio = 0, count = -5, \
limit = 1.5, on = true, shade = dark), limit = 1.5, on = true, shade = dark), (id = 9, flag = false, ratio = 2.5, \
count = -5, limit = 1.5, on = true, shade = dark)]",
        ),
    ];
    for (name, source, expected) in cases {
        let list = source.get_root_as_reader::<capnp::struct_list::Reader<'_, item::Owned>>().unwrap();
        for first_segment_words in [1024, 1] {
            let mut message = message::Builder::new(HeapAllocator::new().first_segment_words(first_segment_words));
            let mut root = message.init_root::<item::Builder<'_>>();
            root.set_children(list).unwrap();
            {
                let mut children = root.reborrow().get_children().unwrap();
                children.reborrow().get(0).init_child().set_id(5);
                children.reborrow().get(1).set_ratio(2.5);
            }
            if first_segment_words == 1024 {
                // The old list was zeroed: no more non-zero words than a copy.
                let mut copy = message::Builder::new_default();
                copy.set_root::<item::Owned>(message.get_root_as_reader::<item::Reader<'_>>().unwrap()).unwrap();
                assert_eq!(nonzero_words(&message), nonzero_words(&copy), "{name}");
            }
            let bytes = to_bytes(&message);
            let reader = read(&bytes).unwrap();
            let r = reader.get_root::<item::Reader<'_>>().unwrap();
            assert_eq!(r.get_children().unwrap().get(0).get_child().unwrap().get_id(), 5, "{name}");
            if let Some(text) = capnp_convert("binary:text", "Item", &bytes) {
                let text = String::from_utf8(text).unwrap();
                assert!(text.contains(expected), "{name} ({first_segment_words}-word first segment): {text}");
            }
        }
    }
}
