//! Schemas at run time and dynamic values, over the generated modules of
//! tests/wire/wire.capnp and tests/hand_written/sample.capnp (the golden
//! files of the runtime_wire and runtime_sample cases): `{:?}` and `{:#?}`
//! against Debian's `capnp` tool, fields read and built by name, the checks
//! a dynamic builder makes, annotations, and malformed messages and schemas
//! that must print an error, not panic.

#[allow(dead_code, unused_imports, clippy::all)]
pub mod wire_capnp {
    include!("../../../tolvane/tests/goldens/runtime_wire/wire_capnp.rs");
}
#[allow(dead_code, unused_imports, clippy::all)]
pub mod sample_capnp {
    include!("../../../tolvane/tests/goldens/runtime_sample/sample_capnp.rs");
}

use std::io::Write;
use std::process::{Command, Stdio};

use capnp::dynamic_value;
use capnp::introspect::{Introspect, TypeVariant};
use capnp::message::{self, ReaderOptions};
use capnp::schema::StructSchema;
use capnp::serialize;
use sample_capnp::{boxed, shape, Color};
use wire_capnp::{item, Shade};

/// `capnp convert binary:text [--short] SCHEMA TYPE` of `message`, without
/// the final newline; `None` when the tool is not installed.
fn capnp_text(schema: &str, type_name: &str, message: &[u8], short: bool) -> Option<String> {
    let path = format!("{}/tests/{schema}", env!("CARGO_MANIFEST_DIR"));
    let mut command = Command::new("capnp");
    command.args(["convert", "binary:text", &path, type_name]);
    if short {
        command.arg("--short");
    }
    let child = command.stdin(Stdio::piped()).stdout(Stdio::piped()).stderr(Stdio::piped()).spawn();
    let Ok(mut child) = child else {
        let _ = writeln!(std::io::stderr(), "skipped: cannot run the capnp tool; the comparison with it is not made");
        return None;
    };
    child.stdin.take().unwrap().write_all(message).unwrap();
    let out = child.wait_with_output().unwrap();
    assert!(out.status.success(), "capnp convert failed: {}", String::from_utf8_lossy(&out.stderr));
    let text = String::from_utf8(out.stdout).unwrap();
    Some(text.strip_suffix('\n').unwrap().to_string())
}

fn to_bytes(message: &message::Builder) -> Vec<u8> {
    let mut bytes = Vec::new();
    serialize::write_message(&mut bytes, message).unwrap();
    bytes
}

fn item_message(build: fn(item::Builder<'_>)) -> Vec<u8> {
    let mut message = message::Builder::new_default();
    build(message.init_root::<item::Builder<'_>>());
    to_bytes(&message)
}

fn shape_message(build: fn(shape::Builder<'_>)) -> Vec<u8> {
    let mut message = message::Builder::new_default();
    build(message.init_root::<shape::Builder<'_>>());
    to_bytes(&message)
}

fn schema_of<T: Introspect>() -> StructSchema {
    match T::introspect().which() {
        TypeVariant::Struct(raw) => raw.into(),
        _ => panic!("not a struct type"),
    }
}

fn long_item(mut item: item::Builder<'_>) {
    item.set_id(7);
    item.set_name("a name long enough to break the line");
    item.set_values(&[1, -2, 3][..]).unwrap();
    item.set_words(&["one", "a word long enough to break"][..]).unwrap();
    {
        let mut nested = item.reborrow().init_nested(2);
        nested.reborrow().init(0, 2).set(1, 9);
    }
    {
        let mut children = item.reborrow().init_children(2);
        children.reborrow().get(0).set_name("first child, long enough to break");
        children.reborrow().get(1).set_id(2);
    }
    item.reborrow().init_child().init_child().set_blob(&[0, 7, 255, b'"'][..]);
    item.set_shades(&[Shade::Dark][..]).unwrap();
    item.set_ratio(1e-7);
    item.set_limit(f32::NAN);
    item.reborrow().get_any().init_as::<item::Builder<'_>>().set_name("any");
}

#[test]
fn debug_prints_the_message_as_capnp_convert_does() {
    type Build = fn(item::Builder<'_>);
    let items: &[(&str, Build)] = &[
        ("defaults only", |_| {}),
        ("a long, nested item", long_item),
        ("empty text, data and lists", |mut i| {
            i.set_name("");
            i.set_blob(&[][..]);
            i.reborrow().init_values(0);
            i.reborrow().init_children(0);
        }),
        ("escapes", |mut i| i.set_name("tab\t quote\" backslash\\ bell\x07 nul\0 del\x7f é")),
    ];
    for (name, build) in items {
        let bytes = item_message(*build);
        let message = serialize::read_message(&bytes[..], ReaderOptions::new()).unwrap();
        let root = message.get_root::<item::Reader<'_>>().unwrap();
        let Some(short) = capnp_text("wire/wire.capnp", "Item", &bytes, true) else { return };
        assert_eq!(format!("{root:?}"), short, "{name}");
        assert_eq!(format!("{root:#?}"), capnp_text("wire/wire.capnp", "Item", &bytes, false).unwrap(), "{name}");
    }
    type BuildShape = fn(shape::Builder<'_>);
    let shapes: &[(&str, BuildShape)] = &[
        ("the union's first member, a default", |_| {}),
        ("a union member that is a group", |s| {
            s.init_square().set_label("label");
        }),
        ("a renamed enumerant and an optional list", |mut s| {
            s.set_color(Color::Red);
            s.set_circle(-0.5);
            s.reborrow().init_tags(1).set(0, "t".into());
        }),
    ];
    for (name, build) in shapes {
        let bytes = shape_message(*build);
        let message = serialize::read_message(&bytes[..], ReaderOptions::new()).unwrap();
        let root = message.get_root::<shape::Reader<'_>>().unwrap();
        let Some(short) = capnp_text("hand_written/sample.capnp", "Shape", &bytes, true) else { return };
        assert_eq!(format!("{root:?}"), short, "{name}");
        assert_eq!(format!("{root:#?}"), capnp_text("hand_written/sample.capnp", "Shape", &bytes, false).unwrap(), "{name}");
    }
}

#[test]
fn fields_read_by_name_as_the_generated_getters_read_them() {
    let bytes = item_message(long_item);
    let message = serialize::read_message(&bytes[..], ReaderOptions::new()).unwrap();
    let root: dynamic_value::Reader<'_> = message.get_root::<item::Reader<'_>>().unwrap().into();
    let item = root.as_struct().unwrap();
    // Each field by name, printed: data fields with their defaults, null
    // pointers as the default of their field.
    let cases: &[(&str, &str)] = &[
        ("id", "7"),
        ("flag", "false"),
        ("count", "-5"),
        ("limit", "nan"),
        ("on", "true"),
        ("shade", "dark"),
        ("ratio", "1e-07"),
        ("name", "\"a name long enough to break the line\""),
        ("greeting", "\"hello\""),
        ("blob", "\"\""),
        ("values", "[1, -2, 3]"),
        ("primes", "[2, 3, 5]"),
        ("nested", "[[0, 9], []]"),
        ("shades", "[dark]"),
        ("defaulted", "(id = 9, flag = false, name = \"dflt\", values = [3, 4], ratio = 0, count = -5, limit = 1.5, on = true, shade = dark)"),
        ("any", "<opaque pointer>"),
    ];
    for (name, expected) in cases {
        assert_eq!(format!("{:?}", item.get_named(name).unwrap()), *expected, "{name}");
    }
    let schema = item.get_schema();
    let has: Vec<&str> = ["id", "name", "blob", "greeting", "child", "children", "any", "voids"]
        .into_iter()
        .filter(|name| item.has_named(name).unwrap())
        .collect();
    assert_eq!(has, ["id", "name", "child", "children", "any"]);
    // By field: the same field from the list and by name.
    let field = schema.get_fields().unwrap().get(2);
    assert_eq!(field.get_proto().get_name().unwrap().to_str().unwrap(), "name");
    assert_eq!(format!("{:?}", item.get(field).unwrap()), "\"a name long enough to break the line\"");
    // Lists and structs read on.
    let children = item.get_named("children").unwrap().as_list().unwrap();
    assert_eq!(children.len(), 2);
    let first = children.get(0).unwrap().as_struct().unwrap();
    assert_eq!(first.get_named("name").unwrap().as_text().unwrap().to_str().unwrap(), "first child, long enough to break");
    let error = item.get_named("nothing").err().unwrap();
    assert!(error.extra.contains("no field named \"nothing\""), "{}", error.extra);
}

#[test]
fn unions_groups_and_brands_read_through_the_schema() {
    let bytes = shape_message(|s| {
        let mut square = s.init_square();
        square.set_side(3);
        square.set_label("sq");
    });
    let message = serialize::read_message(&bytes[..], ReaderOptions::new()).unwrap();
    let shape: dynamic_value::Reader<'_> = message.get_root::<shape::Reader<'_>>().unwrap().into();
    let shape = shape.as_struct().unwrap();
    let active = shape.which().unwrap().unwrap();
    assert_eq!(active.get_proto().get_name().unwrap().to_str().unwrap(), "square");
    assert!(shape.has_named("square").unwrap());
    assert!(!shape.has_named("circle").unwrap());
    assert!(shape.get_named("circle").is_err(), "an inactive union member is not read");
    let square = shape.get_named("square").unwrap().as_struct().unwrap();
    assert_eq!(format!("{:?}", square), "(side = 3, label = \"sq\")");
    // Defaults of the struct: a text default and an enum default.
    assert_eq!(format!("{:?}", shape.get_named("name").unwrap()), "\"anon\"");
    assert_eq!(format!("{:?}", shape.get_named("color").unwrap()), "green");
    let schema = shape.get_schema();
    let union_names: Vec<String> = schema
        .get_union_fields()
        .unwrap()
        .iter()
        .map(|f| f.unwrap().get_proto().get_name().unwrap().to_string().unwrap())
        .collect();
    assert_eq!(union_names, ["circle", "square"]);

    // A generic struct's field of a parameter bound to Text has type Text.
    let mut message = message::Builder::new_default();
    let mut b = message.init_root::<boxed::Builder<'_, capnp::text::Owned>>();
    b.set_content("boxed").unwrap();
    b.set_item("item").unwrap();
    let boxed: dynamic_value::Reader<'_> = b.into_reader().into();
    let boxed = boxed.as_struct().unwrap();
    assert!(matches!(boxed.get_named("content").unwrap(), dynamic_value::Reader::Text(_)));
    assert_eq!(format!("{:?}", boxed), "(content = \"boxed\", item = \"item\")");
    // Unbound, the parameter is a pointer of any type.
    let mut message = message::Builder::new_default();
    let mut b = message.init_root::<boxed::Builder<'_, capnp::any_pointer::Owned>>();
    b.reborrow().init_content().set_as::<capnp::text::Owned, _>("x").unwrap();
    let boxed: dynamic_value::Reader<'_> = b.into_reader().into();
    assert_eq!(format!("{:?}", boxed), "(content = <opaque pointer>, empty = void)");
}

#[test]
fn dynamic_builders_set_fields_with_the_checks_of_generated_setters() {
    let mut message = message::Builder::new_default();
    let root = message.init_root::<item::Builder<'_>>();
    let mut item = match dynamic_value::Builder::from(root) {
        dynamic_value::Builder::Struct(s) => s,
        _ => unreachable!(),
    };
    item.set_named("id", 42u32.into()).unwrap();
    item.set_named("count", dynamic_value::Reader::Int64(-7)).unwrap();
    item.set_named("ratio", 0.25f64.into()).unwrap();
    item.set_named("limit", dynamic_value::Reader::Float64(2.5)).unwrap();
    item.set_named("on", false.into()).unwrap();
    item.set_named("name", "dynamic".into()).unwrap();
    item.set_named("blob", (&[1u8, 2][..]).into()).unwrap();
    item.set_named("shade", dynamic_value::Reader::UInt16(0)).unwrap();
    {
        let mut values = item.reborrow().initn_named("values", 2).unwrap().as_list().unwrap();
        values.set(0, dynamic_value::Reader::Int16(-1)).unwrap();
        values.set(1, dynamic_value::Reader::Int32(300)).unwrap();
    }
    {
        let child = item.reborrow().init_named("child").unwrap().as_struct().unwrap();
        let mut child = child;
        child.set_named("id", 5u32.into()).unwrap();
    }
    let reader = item.reborrow_as_reader();
    assert_eq!(
        format!("{reader:?}"),
        "(id = 42, flag = false, name = \"dynamic\", blob = \"\\001\\002\", values = [-1, 300], ratio = 0.25, count = -7, \
child = (id = 5, flag = false, ratio = 0, count = -5, limit = 1.5, on = true, shade = dark), limit = 2.5, on = false, shade = light)"
    );
    let typed = message.get_root_as_reader::<item::Reader<'_>>().unwrap();
    assert_eq!((typed.get_id(), typed.get_count(), typed.get_limit()), (42, -7, 2.5));
    assert_eq!(typed.get_shade().unwrap(), Shade::Light);

    // What a generated setter would not take is refused, and nothing is written.
    let mut message = message::Builder::new_default();
    let root = message.init_root::<item::Builder<'_>>();
    let mut item = match dynamic_value::Builder::from(root) {
        dynamic_value::Builder::Struct(s) => s,
        _ => unreachable!(),
    };
    let other = message::Builder::new_default();
    let refused: &[(&str, dynamic_value::Reader<'_>, &str)] = &[
        ("id", (-1i32).into(), "out of range"),
        ("count", 128u32.into(), "out of range"),
        ("id", "text".into(), "cannot be stored as UInt32"),
        ("name", 1u8.into(), "cannot be stored as Text"),
        ("flag", 1u8.into(), "cannot be stored as Bool"),
        ("shade", 1u32.into(), "cannot be stored as"),
        ("values", "x".into(), "cannot be stored as List(Int16)"),
        ("nothing", 1u8.into(), "no field named"),
    ];
    drop(other);
    for (name, value, message) in refused {
        let error = item.set_named(name, *value).err().unwrap_or_else(|| panic!("{name} took {value:?}"));
        assert!(error.extra.contains(message), "{name}: {}", error.extra);
    }
    assert_eq!(format!("{:?}", item.reborrow_as_reader()), "(id = 0, flag = false, ratio = 0, count = -5, limit = 1.5, on = true, shade = dark)");
}

#[test]
fn dynamic_builders_switch_the_union_and_reset_groups() {
    let mut message = message::Builder::new_default();
    let root = message.init_root::<shape::Builder<'_>>();
    let mut shape = match dynamic_value::Builder::from(root) {
        dynamic_value::Builder::Struct(s) => s,
        _ => unreachable!(),
    };
    shape.set_named("circle", 2.0f64.into()).unwrap();
    assert_eq!(format!("{:?}", shape.reborrow_as_reader()), "(circle = 2, color = green)");
    {
        let mut square = shape.reborrow().init_named("square").unwrap().as_struct().unwrap();
        square.set_named("label", "L".into()).unwrap();
    }
    assert_eq!(format!("{:?}", shape.reborrow_as_reader()), "(square = (side = 7, label = \"L\"), color = green)");
    let error = shape.set_named("square", 1u32.into()).err().unwrap();
    assert!(error.extra.contains("is a group"), "{}", error.extra);
    // init of a group resets it.
    shape.reborrow().init_named("square").unwrap();
    assert_eq!(format!("{:?}", shape.reborrow_as_reader()), "(square = (side = 7), color = green)");
    let typed = message.get_root_as_reader::<shape::Reader<'_>>().unwrap();
    assert!(matches!(typed.which().unwrap(), shape::Square(_)));
}

#[test]
fn annotations_read_with_their_types() {
    let shape = schema_of::<shape::Owned>();
    // $Boxed(Text).note("drawn"): a generic annotation, its type from the brand.
    let annotations = shape.get_annotations().unwrap();
    assert_eq!(annotations.len(), 1);
    let note = annotations.get(0);
    assert_eq!(format!("{:?}", note.get_value().unwrap()), "\"drawn\"");
    assert!(matches!(note.get_type().which(), TypeVariant::Text));
    // $Rust.option on the field tags: a Void annotation.
    let tags = shape.get_field_by_name("tags").unwrap();
    let option = tags.get_annotations().unwrap().get(0);
    assert_eq!(format!("{:?}", option.get_value().unwrap()), "void");
    // $Rust.name("verde") on an enumerant.
    let color = match <Color as Introspect>::introspect().which() {
        TypeVariant::Enum(raw) => capnp::schema::EnumSchema::from(raw),
        _ => unreachable!(),
    };
    let green = color.get_enumerants().unwrap().get(1).unwrap();
    let name = green.get_annotations().unwrap().get(0);
    assert_eq!(name.get_id(), 0xc2fe_4c6d_1001_66d0);
    assert_eq!(format!("{:?}", name.get_value().unwrap()), "\"verde\"");
    assert_eq!(format!("{:?}", dynamic_value::Reader::from(Color::Verde)), "green");
}

#[test]
fn malformed_messages_print_an_error_in_place() {
    let bytes = item_message(long_item);
    // The child's pointer made to point far outside the segment: the rest
    // still prints.
    let segment_start = 8;
    let mut damaged = bytes.clone();
    // Root pointer at word 0 of the segment; the struct follows it: 3 data
    // words, then the pointers. Pointer 10 is `child`.
    let child = segment_start + 8 * (1 + 3 + 10);
    damaged[child..child + 4].copy_from_slice(&0x7fff_fff0u32.to_le_bytes());
    let message = serialize::read_message(&damaged[..], ReaderOptions::new()).unwrap();
    let root = message.get_root::<item::Reader<'_>>().unwrap();
    let text = format!("{root:?}");
    assert!(text.contains("child = <error: pointer out of bounds"), "{text}");
    assert!(text.contains("shades = [dark]"), "{text}");
    // A chain built in memory has no nesting limit: printing stops deep down.
    let mut message = message::Builder::new_default();
    {
        let mut item = message.init_root::<item::Builder<'_>>();
        for _ in 0..300 {
            item = item.init_child();
        }
    }
    let text = format!("{:?}", message.get_root_as_reader::<item::Reader<'_>>().unwrap());
    assert!(text.contains("child = <error: more than 128 levels of structs and lists>"), "{}", &text[text.len() - 200..]);
    // Every byte damaged in turn: printing gives text, never a panic.
    for at in segment_start..bytes.len() {
        let mut damaged = bytes.clone();
        damaged[at] ^= 0xff;
        let Ok(message) = serialize::read_message(&damaged[..], ReaderOptions::new()) else { continue };
        if let Ok(root) = message.get_root::<item::Reader<'_>>() {
            let _ = format!("{root:#?}");
        }
    }
}

#[test]
fn member_tables_and_field_types_that_disagree_with_the_node_are_errors() {
    let bytes = shape_message(|mut s| s.set_circle(1.0));
    let message = serialize::read_message(&bytes[..], ReaderOptions::new()).unwrap();
    let shape = message.get_root::<shape::Reader<'_>>().unwrap();
    let dynamic: dynamic_value::Reader<'_> = shape.into();
    let reader = dynamic.as_struct().unwrap();
    let good = reader.get_schema().get_raw();
    let raw = |generic: capnp::introspect::RawStructSchema| -> capnp::introspect::RawBrandedStructSchema {
        capnp::introspect::RawBrandedStructSchema { generic: Box::leak(Box::new(generic)), ..good }
    };
    let tables = *good.generic;
    let cases: Vec<(&str, capnp::introspect::RawBrandedStructSchema, &str)> = vec![
        ("a union member swapped", raw(capnp::introspect::RawStructSchema { members_by_discriminant: &[2, 1], ..tables }), "MEMBERS_BY_DISCRIMINANT"),
        ("a field outside the union missing", raw(capnp::introspect::RawStructSchema { nonunion_members: &[0, 3], ..tables }), "NONUNION_MEMBERS"),
        ("names out of order", raw(capnp::introspect::RawStructSchema { members_by_name: &[0, 1, 2, 3, 4], ..tables }), "MEMBERS_BY_NAME"),
        ("a field the node does not have", raw(capnp::introspect::RawStructSchema { members_by_name: &[1, 4, 0, 2, 9], ..tables }), "names field 9"),
        ("a field type of another kind", capnp::introspect::RawBrandedStructSchema { field_types: |_| <u8 as Introspect>::introspect(), ..good }, "field-type function"),
    ];
    for (name, raw, expected) in cases {
        let damaged = capnp::dynamic_struct::Reader::new(shape_struct_reader(shape), raw.into());
        let text = format!("{damaged:?}");
        assert!(text.contains("<error: invalid schema") && text.contains(expected), "{name}: {text}");
    }
}

fn shape_struct_reader(shape: shape::Reader<'_>) -> capnp::private::layout::StructReader<'_> {
    capnp::traits::IntoInternalStructReader::into_internal_struct_reader(shape)
}

