//! The Cap'n Proto text format of a value, as `capnp convert binary:text`
//! writes it: on one line (`--short`, and `{:?}`), or in its pretty form
//! (`{:#?}`).
//!
//! The pretty form keeps a struct or list on one line when each of its items
//! (a field's `name = value`, or an element) takes at most 24 bytes on one
//! line and, for a struct, all of them together at most 64; otherwise each
//! item goes on a line of its own, two blanks deeper per level. Only fields
//! that hold a value are written: every data field and group, pointer fields
//! that are not null, and the union's active member when it holds one, in
//! field-list order. A malformed message or schema met on the way is written
//! in place of the value it spoils, as `<error: …>`; printing never panics on
//! it.

use core::fmt::{Debug, Formatter};

use crate::dynamic_value::{Enum, ListReader, Reader as Value, StructReader, TextReader};
use crate::schema::NO_DISCRIMINANT;
use crate::{dynamic_list, dynamic_struct, Result};

type FmtResult = core::result::Result<(), core::fmt::Error>;

impl Debug for Value<'_> {
    fn fmt(&self, f: &mut Formatter<'_>) -> FmtResult {
        f.write_str(&print(*self, f.alternate()))
    }
}

impl Debug for StructReader<'_> {
    fn fmt(&self, f: &mut Formatter<'_>) -> FmtResult {
        Debug::fmt(&Value::Struct(*self), f)
    }
}

impl Debug for ListReader<'_> {
    fn fmt(&self, f: &mut Formatter<'_>) -> FmtResult {
        Debug::fmt(&Value::List(*self), f)
    }
}

/// The enumerant's name; a number the schema does not list in parentheses,
/// `(7)`.
impl Debug for Enum {
    fn fmt(&self, f: &mut Formatter<'_>) -> FmtResult {
        Debug::fmt(&Value::Enum(*self), f)
    }
}

impl Debug for TextReader<'_> {
    fn fmt(&self, f: &mut Formatter<'_>) -> FmtResult {
        f.write_str(&quote(self.get().as_bytes(), true))
    }
}

/// Items longer than this (in bytes) break their struct or list into lines.
const MAX_INLINE_ITEM: usize = 24;
/// Fields of a struct longer than this together break it into lines.
const MAX_INLINE_RECORD: usize = 64;
/// Structs and lists deeper than this are not printed (a message read from
/// outside stops at its reader's nesting limit first; one built in memory
/// has none).
const MAX_DEPTH: usize = 128;

/// `value` in the text format, pretty or on one line.
pub(crate) fn print(value: Value<'_>, pretty: bool) -> String {
    Printer { checked: Vec::new(), depth: 0 }.value(value, Indent(pretty as usize), Mode::Bare)
}

/// How deep a value is, in levels of two blanks; 0 prints everything on one
/// line.
#[derive(Clone, Copy)]
struct Indent(usize);

impl Indent {
    fn next(self) -> Indent {
        Indent(if self.0 == 0 { 0 } else { self.0 + 1 })
    }
}

/// Where a value stands: alone or as a list element (a broken struct opens
/// with `( ` on the same line), or as a field's value (its items start on
/// the next line).
#[derive(Clone, Copy, PartialEq)]
enum Mode {
    Bare,
    Field,
}

#[derive(Clone, Copy, PartialEq)]
enum Kind {
    Record,
    List,
}

fn error_text(e: &crate::Error) -> String {
    format!("<error: {}>", e.extra)
}

/// What one print has learnt: the struct schemas whose member tables agree
/// with their nodes.
struct Printer {
    checked: Vec<*const crate::introspect::RawStructSchema>,
    /// Structs and lists around the value being printed.
    depth: usize,
}

impl Printer {
    fn value(&mut self, value: Value<'_>, indent: Indent, mode: Mode) -> String {
        match value {
            Value::Void => "void".to_string(),
            Value::Bool(v) => v.to_string(),
            Value::Int8(v) => v.to_string(),
            Value::Int16(v) => v.to_string(),
            Value::Int32(v) => v.to_string(),
            Value::Int64(v) => v.to_string(),
            Value::UInt8(v) => v.to_string(),
            Value::UInt16(v) => v.to_string(),
            Value::UInt32(v) => v.to_string(),
            Value::UInt64(v) => v.to_string(),
            Value::Float32(v) => format_f32(v),
            Value::Float64(v) => format_f64(v),
            Value::Enum(e) => match e.get_enumerant() {
                Ok(Some(enumerant)) => match enumerant.get_proto().get_name().and_then(|n| Ok(n.to_str()?)) {
                    Ok(name) => name.to_string(),
                    Err(e) => error_text(&e),
                },
                Ok(None) => format!("({})", e.get_value()),
                Err(e) => error_text(&e),
            },
            Value::Text(t) => quote(t.get().as_bytes(), true),
            Value::Data(d) => quote(d, false),
            Value::List(_) | Value::Struct(_) if self.depth >= MAX_DEPTH => {
                format!("<error: more than {MAX_DEPTH} levels of structs and lists>")
            }
            Value::List(list) => {
                self.depth += 1;
                let text = self.list(list, indent, mode);
                self.depth -= 1;
                text
            }
            Value::Struct(s) => {
                self.depth += 1;
                let text = self.structure(s, indent, mode).unwrap_or_else(|e| error_text(&e));
                self.depth -= 1;
                text
            }
            Value::AnyPointer(_) => "<opaque pointer>".to_string(),
            Value::Capability(_) => "<external capability>".to_string(),
        }
    }

    fn list(&mut self, list: dynamic_list::Reader<'_>, indent: Indent, mode: Mode) -> String {
        let items = list
            .iter()
            .map(|element| match element {
                Ok(element) => self.value(element, indent.next(), Mode::Bare),
                Err(e) => error_text(&e),
            })
            .collect();
        format!("[{}]", delimit(items, indent, mode, Kind::List))
    }

    fn structure(&mut self, s: dynamic_struct::Reader<'_>, indent: Indent, mode: Mode) -> Result<String> {
        let schema = s.get_schema();
        let tables: *const crate::introspect::RawStructSchema = schema.get_raw().generic;
        if !self.checked.contains(&tables) {
            schema.check_member_tables()?;
            self.checked.push(tables);
        }
        let fields = schema.get_fields()?;
        let mut item = |field: crate::schema::Field| -> Result<String> {
            let name = field.get_proto().get_name()?;
            let value = match dynamic_struct::read_if_present(s.reader(), field) {
                Ok(None) => return Ok(String::new()),
                Ok(Some(value)) => self.value(value, indent.next(), Mode::Field),
                Err(e) => error_text(&e),
            };
            Ok(format!("{} = {}", String::from_utf8_lossy(name.as_bytes()), value))
        };
        // The union's member stands among the other fields in field-list order.
        let mut union_item = match s.which()? {
            Some(member) => Some((member.get_index(), item(member)?)),
            None => None,
        };
        let mut items = Vec::with_capacity(fields.len() as usize);
        for field in fields.iter() {
            if field.get_proto().get_discriminant_value() != NO_DISCRIMINANT {
                continue;
            }
            if let Some((index, _)) = union_item {
                if index < field.get_index() {
                    items.push(union_item.take().unwrap().1);
                }
            }
            items.push(item(field)?);
        }
        if let Some((_, text)) = union_item {
            items.push(text);
        }
        items.retain(|item| !item.is_empty());
        Ok(format!("({})", delimit(items, indent, mode, Kind::Record)))
    }
}

/// The items of a struct or list joined on one line when they fit, else one a
/// line.
fn delimit(items: Vec<String>, indent: Indent, mode: Mode, kind: Kind) -> String {
    if indent.0 == 0 || fits_inline(&items, kind) {
        return items.join(", ");
    }
    let delimiter = format!(",\n{}", "  ".repeat(indent.0));
    let opening = match mode {
        Mode::Bare => " ",
        Mode::Field => &delimiter[1..],
    };
    format!("{}{} ", opening, items.join(&delimiter))
}

fn fits_inline(items: &[String], kind: Kind) -> bool {
    let mut total = 0;
    for item in items {
        if item.len() > MAX_INLINE_ITEM || item.contains('\n') {
            return false;
        }
        total += item.len();
    }
    kind == Kind::List || total <= MAX_INLINE_RECORD
}

/// Text or Data in double quotes with C escapes: `\a \b \t \n \v \f \r \" \'
/// \\`, other control bytes as three octal digits. Text keeps its UTF-8 as
/// it is (a byte that is not part of valid UTF-8 is written in octal); Data
/// writes every byte above 0x7e in octal.
pub(crate) fn quote(bytes: &[u8], text: bool) -> String {
    let mut out = String::with_capacity(bytes.len() + 2);
    out.push('"');
    let mut rest = bytes;
    while !rest.is_empty() {
        let (valid, invalid) = if text {
            match core::str::from_utf8(rest) {
                Ok(all) => (all, 0),
                Err(e) => {
                    let valid = core::str::from_utf8(&rest[..e.valid_up_to()]).unwrap_or_default();
                    (valid, e.error_len().unwrap_or(rest.len() - e.valid_up_to()))
                }
            }
        } else {
            ("", rest.len())
        };
        for c in valid.chars() {
            if c.is_ascii() {
                escape_byte(&mut out, c as u8);
            } else {
                out.push(c);
            }
        }
        for &b in &rest[valid.len()..valid.len() + invalid] {
            escape_byte(&mut out, b);
        }
        rest = &rest[valid.len() + invalid..];
    }
    out.push('"');
    out
}

fn escape_byte(out: &mut String, b: u8) {
    match b {
        0x07 => out.push_str("\\a"),
        0x08 => out.push_str("\\b"),
        b'\t' => out.push_str("\\t"),
        b'\n' => out.push_str("\\n"),
        0x0b => out.push_str("\\v"),
        0x0c => out.push_str("\\f"),
        b'\r' => out.push_str("\\r"),
        b'"' => out.push_str("\\\""),
        b'\'' => out.push_str("\\'"),
        b'\\' => out.push_str("\\\\"),
        0x20..=0x7e => out.push(b as char),
        _ => {
            out.push('\\');
            out.push((b'0' + (b >> 6)) as char);
            out.push((b'0' + ((b >> 3) & 7)) as char);
            out.push((b'0' + (b & 7)) as char);
        }
    }
}

/// A Float64 as the text format writes it: 15 significant digits when they
/// read back as the same value, else 17, in the form of C's `%g` without the
/// `+` of a positive exponent; `inf`, `-inf`, `nan`.
pub(crate) fn format_f64(v: f64) -> String {
    if !v.is_finite() {
        return non_finite(v.is_nan(), v.is_sign_negative());
    }
    let short = format_g(v, 15);
    if short.parse::<f64>() == Ok(v) {
        short
    } else {
        format_g(v, 17)
    }
}

/// A Float32 as the text format writes it: 6 significant digits when they
/// read back as the same value, else 8; a subnormal always with 8 (the
/// reference reads its short form back as out of range).
pub(crate) fn format_f32(v: f32) -> String {
    if !v.is_finite() {
        return non_finite(v.is_nan(), v.is_sign_negative());
    }
    let short = format_g(v as f64, 6);
    if !v.is_subnormal() && short.parse::<f32>() == Ok(v) {
        short
    } else {
        format_g(v as f64, 8)
    }
}

fn non_finite(nan: bool, negative: bool) -> String {
    match (nan, negative) {
        (true, _) => "nan",
        (false, true) => "-inf",
        (false, false) => "inf",
    }
    .to_string()
}

/// `v` (finite) in the form of C's `%.{precision}g`: fixed notation when the
/// decimal exponent is at least -4 and below the precision, else a mantissa
/// and an exponent of at least two digits; trailing zeros dropped.
fn format_g(v: f64, precision: usize) -> String {
    if v == 0.0 {
        return if v.is_sign_negative() { "-0" } else { "0" }.to_string();
    }
    let scientific = format!("{:.*e}", precision - 1, v);
    let (mantissa, exponent) = scientific.split_once('e').expect("Rust's {:e} has an exponent");
    let exponent: i32 = exponent.parse().expect("Rust's {:e} exponent is a number");
    if exponent < -4 || exponent >= precision as i32 {
        let sign = if exponent < 0 { "-" } else { "" };
        format!("{}e{}{:02}", strip_zeros(mantissa), sign, exponent.unsigned_abs())
    } else {
        let decimals = (precision as i32 - 1 - exponent) as usize;
        strip_zeros(&format!("{:.*}", decimals, v)).to_string()
    }
}

fn strip_zeros(number: &str) -> &str {
    if number.contains('.') {
        number.trim_end_matches('0').trim_end_matches('.')
    } else {
        number
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn floats_are_written_as_capnp_writes_them() {
        // Each value with the text `capnp eval` prints for it.
        let doubles: &[(f64, &str)] = &[
            (0.1, "0.1"),
            (1.5, "1.5"),
            (100.0, "100"),
            (1e15, "1e15"),
            (1e16, "1e16"),
            (123456789012345678.0, "1.2345678901234568e17"),
            (1e-4, "0.0001"),
            (1e-5, "1e-05"),
            (1.2345e-5, "1.2345e-05"),
            (5e-324, "4.94065645841247e-324"),
            (f64::MAX, "1.7976931348623157e308"),
            (2.2250738585072014e-308, "2.2250738585072014e-308"),
            (0.30000000000000004, "0.30000000000000004"),
            (100000.0, "100000"),
            (1234567.0, "1234567"),
            (-0.0, "-0"),
            (0.0, "0"),
            (-2.25, "-2.25"),
            (1e300, "1e300"),
            (f64::INFINITY, "inf"),
            (f64::NEG_INFINITY, "-inf"),
            (f64::NAN, "nan"),
            (-f64::NAN, "nan"),
        ];
        for &(value, text) in doubles {
            assert_eq!(format_f64(value), text, "{value:e}");
        }
        let floats: &[(f32, &str)] = &[
            (0.1, "0.1"),
            (1e7, "1e07"),
            (1e8, "1e08"),
            (16777216.0, "16777216"),
            (1e-4, "0.0001"),
            (1e-5, "1e-05"),
            (f32::MAX, "3.4028235e38"),
            (1e-45, "1.4012985e-45"),
            (123456789.0, "1.2345679e08"),
            (-0.0, "-0"),
            (f32::NEG_INFINITY, "-inf"),
            // Subnormals whose six digits read back as another float only
            // when read as a float directly (not through a double).
            (f32::from_bits(0x8045_432f), "-6.3607502e-39"),
            (f32::from_bits(0x8005_33ac), "-4.7771386e-40"),
        ];
        for &(value, text) in floats {
            assert_eq!(format_f32(value), text, "{value:e}");
        }
    }

    #[test]
    fn text_and_data_escape_as_capnp_does() {
        let cases: &[(&[u8], bool, &str)] = &[
            (b"plain", true, r#""plain""#),
            (b"\x07\x08\t\n\x0b\x0c\r", true, r#""\a\b\t\n\v\f\r""#),
            (b"\"'\\", true, r#""\"\'\\""#),
            (b"\x00\x01\x1f\x7f", true, r#""\000\001\037\177""#),
            ("héllo ✓ 😀".as_bytes(), true, "\"héllo ✓ 😀\""),
            (b"\xff\xfe", false, r#""\377\376""#),
            ("é".as_bytes(), false, r#""\303\251""#),
            // Bytes that are not UTF-8 in a text are written in octal.
            (b"a\xffb\xc3", true, r#""a\377b\303""#),
            (b"", false, r#""""#),
        ];
        for &(bytes, text, expected) in cases {
            assert_eq!(quote(bytes, text), expected, "{bytes:?}");
        }
    }

    #[test]
    fn items_break_into_lines_past_their_limits() {
        let items = |texts: &[&str]| texts.iter().map(|t| t.to_string()).collect::<Vec<_>>();
        let long = "x".repeat(MAX_INLINE_ITEM);
        let cases: Vec<(Vec<String>, Indent, Mode, Kind, String)> = vec![
            (items(&["a = 1", "b = 2"]), Indent(1), Mode::Bare, Kind::Record, "a = 1, b = 2".into()),
            (items(&[&long, "b"]), Indent(1), Mode::Bare, Kind::List, format!("{long}, b")),
            (items(&[&format!("{long}x"), "b"]), Indent(1), Mode::Bare, Kind::List, format!(" {long}x,\n  b ")),
            (items(&[&format!("{long}x")]), Indent(2), Mode::Field, Kind::List, format!("\n    {long}x ")),
            (items(&[&format!("{long}x")]), Indent(0), Mode::Field, Kind::List, format!("{long}x")),
            (items(&["a\nb"]), Indent(1), Mode::Bare, Kind::List, " a\nb ".into()),
            // 64 bytes of fields stay on one line, 65 do not; a list has no total.
            (vec![long.clone(), long.clone(), "x".repeat(16)], Indent(1), Mode::Bare, Kind::Record,
             format!("{long}, {long}, {}", "x".repeat(16))),
            (vec![long.clone(), long.clone(), "x".repeat(17)], Indent(1), Mode::Bare, Kind::Record,
             format!(" {long},\n  {long},\n  {} ", "x".repeat(17))),
            (vec![long.clone(), long.clone(), long.clone()], Indent(1), Mode::Bare, Kind::List,
             format!("{long}, {long}, {long}")),
            (vec![], Indent(1), Mode::Bare, Kind::Record, String::new()),
        ];
        for (items, indent, mode, kind, expected) in cases {
            assert_eq!(delimit(items.clone(), indent, mode, kind), expected, "{items:?}");
        }
    }
}
