//! The vesk-package annotations read back at run time through the schemas
//! of the generated modules: each case names a struct, enum, field or
//! enumerant, an annotation, and the value the schema gives it (printed
//! with {:?}) and its type.
//!
//!     driver annotations      (prints each failing case; fails if any)

use capnp::introspect::{Introspect, TypeVariant};
use capnp::schema::{AnnotationList, EnumSchema, StructSchema};

use crate::application_capnp::{self as app, application, page, Platform};
use crate::harness::{Fail, Outcome};
use crate::profile_capnp::{self as prof, profile};

/// The id of `$Rust.name` (rust.capnp, not generated here).
const RUST_NAME: u64 = 0xc2fe_4c6d_1001_66d0;

fn struct_schema<T: Introspect>() -> Outcome<StructSchema> {
    match T::introspect().which() {
        TypeVariant::Struct(raw) => Ok(raw.into()),
        _ => Err(Fail("not a struct".into())),
    }
}

fn enum_schema<T: Introspect>() -> Outcome<EnumSchema> {
    match T::introspect().which() {
        TypeVariant::Enum(raw) => Ok(raw.into()),
        _ => Err(Fail("not an enum".into())),
    }
}

fn field<T: Introspect>(name: &str) -> Outcome<AnnotationList> {
    Ok(struct_schema::<T>()?.get_field_by_name(name)?.get_annotations()?)
}

fn enumerant<T: Introspect>(ordinal: u16) -> Outcome<AnnotationList> {
    let enumerant = enum_schema::<T>()?.get_enumerants()?.get(ordinal).ok_or_else(|| Fail(format!("no enumerant {ordinal}")))?;
    Ok(enumerant.get_annotations()?)
}

/// The kind of an annotation's type, as the schema writes it.
fn kind(variant: TypeVariant) -> &'static str {
    match variant {
        TypeVariant::Void => "Void",
        TypeVariant::Int32 => "Int32",
        TypeVariant::Text => "Text",
        TypeVariant::Struct(_) => "struct",
        _ => "another type",
    }
}

struct Row {
    target: &'static str,
    annotations: fn() -> Outcome<AnnotationList>,
    id: u64,
    kind: &'static str,
    value: &'static str,
}

fn rows() -> Vec<Row> {
    let row = |target, annotations, id, kind, value| Row { target, annotations, id, kind, value };
    vec![
        // Structs.
        row("struct Application", || Ok(struct_schema::<application::Owned>()?.get_annotations()?), app::display_label::ID, "Text", "\"Application manifest\""),
        row("struct Application", || Ok(struct_schema::<application::Owned>()?.get_annotations()?), app::introduced_in::ID, "struct", "(major = 1, minor = 0, patch = 0)"),
        row("struct Profile (an annotation of another file)", || Ok(struct_schema::<profile::Owned>()?.get_annotations()?), app::display_label::ID, "Text", "\"Profile\""),
        row("struct Date", || Ok(struct_schema::<prof::calendar_date::Owned>()?.get_annotations()?), RUST_NAME, "Text", "\"CalendarDate\""),
        // An enum and its enumerants.
        row("enum Platform", || Ok(enum_schema::<Platform>()?.get_annotations()?), app::display_label::ID, "Text", "\"Platform\""),
        row("enumerant Platform.linux", || enumerant::<Platform>(0), app::sort_weight::ID, "Int32", "1"),
        row("enumerant Platform.macos", || enumerant::<Platform>(1), app::display_label::ID, "Text", "\"macOS\""),
        row("enumerant Platform.web", || enumerant::<Platform>(3), RUST_NAME, "Text", "\"browser\""),
        row("enumerant Profile.Role.admin", || enumerant::<profile::Role>(3), RUST_NAME, "Text", "\"administrator\""),
        // Fields.
        row("field Application.sponsored", || field::<application::Owned>("sponsored"), app::experimental::ID, "Void", "void"),
        row("field Application.sizeBytes", || field::<application::Owned>("sizeBytes"), app::display_label::ID, "Text", "\"Download size\""),
        row("field Application.legacyId", || field::<application::Owned>("legacyId"), RUST_NAME, "Text", "\"oldId\""),
        row("field Profile.displayName", || field::<profile::Owned>("displayName"), RUST_NAME, "Text", "\"handle\""),
        // An annotation declared in a generic scope, on a field of a brand.
        row("field Page(Text).caption", || field::<page::Owned<capnp::text::Owned>>("caption"), page::page_hint::ID, "Text", "\"shown above the list\""),
    ]
}

/// Runs the table; prints each failing row.
pub fn run() {
    let mut failures = 0;
    let rows = rows();
    for row in &rows {
        if let Err(Fail(message)) = check_row(row) {
            eprintln!("{} {:#x}: {}", row.target, row.id, message);
            failures += 1;
        }
    }
    // Declarations without annotations have none.
    let bare: Outcome<Vec<u32>> = (|| {
        Ok(vec![
            struct_schema::<app::version::Owned>()?.get_annotations()?.len(),
            field::<application::Owned>("name")?.len(),
            enumerant::<Platform>(2)?.len(),
        ])
    })();
    match bare {
        Ok(counts) if counts.iter().all(|&n| n == 0) => {}
        Ok(counts) => {
            eprintln!("declarations without annotations have {counts:?}");
            failures += 1;
        }
        Err(Fail(message)) => {
            eprintln!("declarations without annotations: {message}");
            failures += 1;
        }
    }
    if failures > 0 {
        eprintln!("{failures} of {} annotation cases failed", rows.len() + 1);
        std::process::exit(1);
    }
    println!("ok: {} annotation cases", rows.len() + 1);
}

fn check_row(row: &Row) -> Outcome<()> {
    let annotations = (row.annotations)()?;
    let found: Vec<_> = annotations.iter().filter(|a| a.get_id() == row.id).collect();
    let [annotation] = found.as_slice() else {
        return Err(Fail(format!("{} annotations with this id, expected one", found.len())));
    };
    let kind = kind(annotation.get_type().which());
    let value = format!("{:?}", annotation.get_value()?);
    if (kind, value.as_str()) != (row.kind, row.value) {
        return Err(Fail(format!("{kind} {value}, expected {} {}", row.kind, row.value)));
    }
    Ok(())
}
