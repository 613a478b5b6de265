//! Values of any schema type, read and built through their schema: the
//! value types, and the struct and list readers and builders they hold
//! (whose fields and elements `dynamic_struct` and `dynamic_list` read and
//! build).

use crate::introspect::{Type, TypeVariant};
use crate::private::layout::{self, ElementSize, PointerBuilder, PointerReader, StructSize};
use crate::schema::{Annotation, EnumSchema, StructSchema};
use crate::schema_capnp::value;
use crate::traits::IntoInternalStructReader;
use crate::{any_pointer, text, Error, Result};

/// A value of an enum: its number and the enum's schema.
#[derive(Clone, Copy)]
pub struct Enum {
    value: u16,
    schema: EnumSchema,
}

impl Enum {
    pub fn new(value: u16, schema: EnumSchema) -> Enum {
        Enum { value, schema }
    }
    pub fn get_value(&self) -> u16 {
        self.value
    }
    pub fn get_schema(&self) -> EnumSchema {
        self.schema
    }
    /// The enumerant of this value; `None` for a number the schema does not
    /// list.
    pub fn get_enumerant(&self) -> Result<Option<crate::schema::Enumerant>> {
        Ok(self.schema.get_enumerants()?.get(self.value))
    }
}

/// A value read from a message. `{:?}` prints it in the text format on one
/// line, `{:#?}` in the pretty form (see `text_format`).
#[derive(Clone, Copy)]
pub enum Reader<'a> {
    Void,
    Bool(bool),
    Int8(i8),
    Int16(i16),
    Int32(i32),
    Int64(i64),
    UInt8(u8),
    UInt16(u16),
    UInt32(u32),
    UInt64(u64),
    Float32(f32),
    Float64(f64),
    Enum(Enum),
    Text(TextReader<'a>),
    Data(&'a [u8]),
    Struct(StructReader<'a>),
    List(ListReader<'a>),
    AnyPointer(any_pointer::Reader<'a>),
    Capability(Capability),
}

/// Text as a dynamic value; `{:?}` quotes and escapes it as the text format
/// does.
#[derive(Clone, Copy)]
pub struct TextReader<'a>(text::Reader<'a>);

impl<'a> TextReader<'a> {
    pub fn new(text: text::Reader<'a>) -> TextReader<'a> {
        TextReader(text)
    }
    pub fn get(self) -> text::Reader<'a> {
        self.0
    }
}

/// A capability stored in a message. Capabilities are not readable through
/// dynamic values yet: only their presence is.
#[derive(Clone, Copy, Debug)]
pub struct Capability;

impl<'a> From<Enum> for Reader<'a> {
    fn from(e: Enum) -> Reader<'a> {
        Reader::Enum(e)
    }
}

impl<'a> From<StructReader<'a>> for Reader<'a> {
    fn from(s: StructReader<'a>) -> Reader<'a> {
        Reader::Struct(s)
    }
}

impl<'a> From<ListReader<'a>> for Reader<'a> {
    fn from(l: ListReader<'a>) -> Reader<'a> {
        Reader::List(l)
    }
}

impl<'a> From<text::Reader<'a>> for Reader<'a> {
    fn from(t: text::Reader<'a>) -> Reader<'a> {
        Reader::Text(TextReader(t))
    }
}

impl<'a> From<&'a str> for Reader<'a> {
    fn from(t: &'a str) -> Reader<'a> {
        Reader::Text(TextReader(t.into()))
    }
}

impl<'a> From<&'a [u8]> for Reader<'a> {
    fn from(d: &'a [u8]) -> Reader<'a> {
        Reader::Data(d)
    }
}

impl<'a> From<any_pointer::Reader<'a>> for Reader<'a> {
    fn from(p: any_pointer::Reader<'a>) -> Reader<'a> {
        Reader::AnyPointer(p)
    }
}

macro_rules! reader_from_primitive {
    ($($t:ty => $v:ident),*) => {$(
        impl<'a> From<$t> for Reader<'a> {
            fn from(value: $t) -> Reader<'a> {
                Reader::$v(value)
            }
        }
    )*};
}

reader_from_primitive!(bool => Bool, i8 => Int8, i16 => Int16, i32 => Int32, i64 => Int64, u8 => UInt8,
                       u16 => UInt16, u32 => UInt32, u64 => UInt64, f32 => Float32, f64 => Float64);

impl<'a> From<()> for Reader<'a> {
    fn from(_: ()) -> Reader<'a> {
        Reader::Void
    }
}

impl<'a> Reader<'a> {
    /// The name of the value's kind, for error messages.
    pub(crate) fn kind_name(&self) -> &'static str {
        match self {
            Reader::Void => "Void",
            Reader::Bool(_) => "Bool",
            Reader::Int8(_) => "Int8",
            Reader::Int16(_) => "Int16",
            Reader::Int32(_) => "Int32",
            Reader::Int64(_) => "Int64",
            Reader::UInt8(_) => "UInt8",
            Reader::UInt16(_) => "UInt16",
            Reader::UInt32(_) => "UInt32",
            Reader::UInt64(_) => "UInt64",
            Reader::Float32(_) => "Float32",
            Reader::Float64(_) => "Float64",
            Reader::Enum(_) => "an enum",
            Reader::Text(_) => "Text",
            Reader::Data(_) => "Data",
            Reader::Struct(_) => "a struct",
            Reader::List(_) => "a list",
            Reader::AnyPointer(_) => "AnyPointer",
            Reader::Capability(_) => "a capability",
        }
    }

    /// The value as a signed integer, if it is an integer (of any width).
    pub(crate) fn as_i128(&self) -> Option<i128> {
        Some(match *self {
            Reader::Int8(v) => v as i128,
            Reader::Int16(v) => v as i128,
            Reader::Int32(v) => v as i128,
            Reader::Int64(v) => v as i128,
            Reader::UInt8(v) => v as i128,
            Reader::UInt16(v) => v as i128,
            Reader::UInt32(v) => v as i128,
            Reader::UInt64(v) => v as i128,
            _ => return None,
        })
    }

    /// The value as a float, if it is a number.
    pub(crate) fn as_f64(&self) -> Option<f64> {
        match *self {
            Reader::Float32(v) => Some(v as f64),
            Reader::Float64(v) => Some(v),
            _ => self.as_i128().map(|v| v as f64),
        }
    }

    pub fn as_struct(self) -> Result<StructReader<'a>> {
        match self {
            Reader::Struct(s) => Ok(s),
            other => Err(other.not_a("a struct")),
        }
    }

    pub fn as_list(self) -> Result<ListReader<'a>> {
        match self {
            Reader::List(l) => Ok(l),
            other => Err(other.not_a("a list")),
        }
    }

    pub fn as_text(self) -> Result<text::Reader<'a>> {
        match self {
            Reader::Text(t) => Ok(t.0),
            other => Err(other.not_a("Text")),
        }
    }

    pub fn as_data(self) -> Result<&'a [u8]> {
        match self {
            Reader::Data(d) => Ok(d),
            other => Err(other.not_a("Data")),
        }
    }

    pub fn as_enum(self) -> Result<Enum> {
        match self {
            Reader::Enum(e) => Ok(e),
            other => Err(other.not_a("an enum")),
        }
    }

    fn not_a(&self, wanted: &str) -> Error {
        Error::failed(format!("the value is {}, not {}", self.kind_name(), wanted))
    }
}

/// A value being built in a message.
pub enum Builder<'a> {
    Void,
    Bool(bool),
    Int8(i8),
    Int16(i16),
    Int32(i32),
    Int64(i64),
    UInt8(u8),
    UInt16(u16),
    UInt32(u32),
    UInt64(u64),
    Float32(f32),
    Float64(f64),
    Enum(Enum),
    Text(text::Builder<'a>),
    Data(&'a mut [u8]),
    Struct(StructBuilder<'a>),
    List(ListBuilder<'a>),
    AnyPointer(any_pointer::Builder<'a>),
    Capability(Capability),
}

impl<'a> From<Enum> for Builder<'a> {
    fn from(e: Enum) -> Builder<'a> {
        Builder::Enum(e)
    }
}

impl<'a> From<StructBuilder<'a>> for Builder<'a> {
    fn from(s: StructBuilder<'a>) -> Builder<'a> {
        Builder::Struct(s)
    }
}

impl<'a> Builder<'a> {
    pub fn into_reader(self) -> Reader<'a> {
        match self {
            Builder::Void => Reader::Void,
            Builder::Bool(v) => Reader::Bool(v),
            Builder::Int8(v) => Reader::Int8(v),
            Builder::Int16(v) => Reader::Int16(v),
            Builder::Int32(v) => Reader::Int32(v),
            Builder::Int64(v) => Reader::Int64(v),
            Builder::UInt8(v) => Reader::UInt8(v),
            Builder::UInt16(v) => Reader::UInt16(v),
            Builder::UInt32(v) => Reader::UInt32(v),
            Builder::UInt64(v) => Reader::UInt64(v),
            Builder::Float32(v) => Reader::Float32(v),
            Builder::Float64(v) => Reader::Float64(v),
            Builder::Enum(e) => Reader::Enum(e),
            Builder::Text(t) => Reader::Text(TextReader(t.into_reader())),
            Builder::Data(d) => Reader::Data(d),
            Builder::Struct(s) => Reader::Struct(s.into_reader()),
            Builder::List(l) => Reader::List(l.into_reader()),
            Builder::AnyPointer(p) => Reader::AnyPointer(p.into_reader()),
            Builder::Capability(c) => Reader::Capability(c),
        }
    }

    pub fn as_struct(self) -> Result<StructBuilder<'a>> {
        match self {
            Builder::Struct(s) => Ok(s),
            other => Err(Error::failed(format!("the value is {}, not a struct", other.into_reader().kind_name()))),
        }
    }

    pub fn as_list(self) -> Result<ListBuilder<'a>> {
        match self {
            Builder::List(l) => Ok(l),
            other => Err(Error::failed(format!("the value is {}, not a list", other.into_reader().kind_name()))),
        }
    }

    pub fn as_text(self) -> Result<text::Builder<'a>> {
        match self {
            Builder::Text(t) => Ok(t),
            other => Err(Error::failed(format!("the value is {}, not Text", other.into_reader().kind_name()))),
        }
    }

    pub fn as_data(self) -> Result<&'a mut [u8]> {
        match self {
            Builder::Data(d) => Ok(d),
            other => Err(Error::failed(format!("the value is {}, not Data", other.into_reader().kind_name()))),
        }
    }
}

/// A value of the schema (a default, a constant, an annotation's value) as a
/// dynamic value of type `ty`; an error when it is of another kind.
pub(crate) fn from_schema_value(value: value::Reader<'static>, ty: Type) -> Result<Reader<'static>> {
    let mismatch = || Error::failed("invalid schema: a value is not of its declared type".to_string());
    Ok(match (ty.which(), value.which()?) {
        (TypeVariant::Void, value::Which::Void(())) => Reader::Void,
        (TypeVariant::Bool, value::Which::Bool(v)) => Reader::Bool(v),
        (TypeVariant::Int8, value::Which::Int8(v)) => Reader::Int8(v),
        (TypeVariant::Int16, value::Which::Int16(v)) => Reader::Int16(v),
        (TypeVariant::Int32, value::Which::Int32(v)) => Reader::Int32(v),
        (TypeVariant::Int64, value::Which::Int64(v)) => Reader::Int64(v),
        (TypeVariant::UInt8, value::Which::Uint8(v)) => Reader::UInt8(v),
        (TypeVariant::UInt16, value::Which::Uint16(v)) => Reader::UInt16(v),
        (TypeVariant::UInt32, value::Which::Uint32(v)) => Reader::UInt32(v),
        (TypeVariant::UInt64, value::Which::Uint64(v)) => Reader::UInt64(v),
        (TypeVariant::Float32, value::Which::Float32(v)) => Reader::Float32(v),
        (TypeVariant::Float64, value::Which::Float64(v)) => Reader::Float64(v),
        (TypeVariant::Enum(e), value::Which::Enum(v)) => Reader::Enum(Enum::new(v, e.into())),
        (TypeVariant::Text, value::Which::Text(t)) => Reader::Text(TextReader(t?)),
        (TypeVariant::Data, value::Which::Data(d)) => Reader::Data(d?),
        (TypeVariant::Capability, value::Which::Interface(())) => Reader::Capability(Capability),
        (_, value::Which::List(p) | value::Which::Struct(p) | value::Which::AnyPointer(p)) => {
            if !ty.is_pointer_type() {
                return Err(mismatch());
            }
            read_pointer(p.pointer(), ty)?
        }
        _ => return Err(mismatch()),
    })
}

/// A struct read through its schema (`dynamic_struct::Reader`).
#[derive(Clone, Copy)]
pub struct StructReader<'a> {
    pub(crate) reader: layout::StructReader<'a>,
    pub(crate) schema: StructSchema,
}

impl<'a> StructReader<'a> {
    pub fn new(reader: layout::StructReader<'a>, schema: StructSchema) -> StructReader<'a> {
        StructReader { reader, schema }
    }
    pub fn get_schema(&self) -> StructSchema {
        self.schema
    }
    pub fn total_size(&self) -> Result<crate::MessageSize> {
        self.reader.total_size()
    }
}

/// A struct built through its schema (`dynamic_struct::Builder`).
pub struct StructBuilder<'a> {
    pub(crate) builder: layout::StructBuilder<'a>,
    pub(crate) schema: StructSchema,
}

impl<'a> StructBuilder<'a> {
    pub fn new(builder: layout::StructBuilder<'a>, schema: StructSchema) -> StructBuilder<'a> {
        StructBuilder { builder, schema }
    }
    pub fn get_schema(&self) -> StructSchema {
        self.schema
    }
    pub fn into_reader(self) -> StructReader<'a> {
        StructReader { reader: self.builder.into_reader(), schema: self.schema }
    }
    pub fn reborrow(&mut self) -> StructBuilder<'_> {
        StructBuilder { builder: self.builder.reborrow(), schema: self.schema }
    }
    pub fn reborrow_as_reader(&self) -> StructReader<'_> {
        StructReader { reader: self.builder.as_reader(), schema: self.schema }
    }
}

/// A list read through its element type (`dynamic_list::Reader`).
#[derive(Clone, Copy)]
pub struct ListReader<'a> {
    pub(crate) reader: layout::ListReader<'a>,
    pub(crate) element_type: Type,
}

impl<'a> ListReader<'a> {
    pub fn new(reader: layout::ListReader<'a>, element_type: Type) -> ListReader<'a> {
        ListReader { reader, element_type }
    }
    pub fn len(&self) -> u32 {
        self.reader.len()
    }
    pub fn is_empty(&self) -> bool {
        self.reader.is_empty()
    }
    pub fn element_type(&self) -> Type {
        self.element_type
    }
}

/// A list built through its element type (`dynamic_list::Builder`).
pub struct ListBuilder<'a> {
    pub(crate) builder: layout::ListBuilder<'a>,
    pub(crate) element_type: Type,
}

impl<'a> ListBuilder<'a> {
    pub fn new(builder: layout::ListBuilder<'a>, element_type: Type) -> ListBuilder<'a> {
        ListBuilder { builder, element_type }
    }

    /// The list in `pointer` (a list of structs written by an older version
    /// of the struct is moved into one of the current size first).
    pub(crate) fn get_from(pointer: PointerBuilder<'a>, element_type: Type) -> Result<ListBuilder<'a>> {
        let builder = match element_type.which() {
            TypeVariant::Struct(s) => pointer.get_struct_list(struct_size(s.into())?, None)?,
            _ => pointer.get_list(element_size(element_type), None)?,
        };
        Ok(ListBuilder { builder, element_type })
    }

    /// A new list of `size` elements in `pointer`.
    pub(crate) fn init_in(pointer: PointerBuilder<'a>, element_type: Type, size: u32) -> Result<ListBuilder<'a>> {
        let builder = match element_type.which() {
            TypeVariant::Struct(s) => pointer.init_struct_list(size, struct_size(s.into())?),
            _ => pointer.init_list(element_size(element_type), size),
        };
        Ok(ListBuilder { builder, element_type })
    }

    pub fn len(&self) -> u32 {
        self.builder.len()
    }
    pub fn is_empty(&self) -> bool {
        self.builder.is_empty()
    }
    pub fn element_type(&self) -> Type {
        self.element_type
    }
    pub fn reborrow(&mut self) -> ListBuilder<'_> {
        ListBuilder { builder: self.builder.reborrow(), element_type: self.element_type }
    }
    pub fn into_reader(self) -> ListReader<'a> {
        ListReader { reader: self.builder.into_reader(), element_type: self.element_type }
    }
    pub fn reborrow_as_reader(&self) -> ListReader<'_> {
        ListReader { reader: self.builder.as_reader(), element_type: self.element_type }
    }
}

impl Annotation {
    /// The annotation's value; an error when the encoded value is not of
    /// the annotation's type.
    pub fn get_value(&self) -> Result<Reader<'static>> {
        from_schema_value(self.get_proto().get_value()?, self.get_type())
    }
}

/// Whether a value of type `a` may be stored where `b` is expected: the same
/// kind, and for structs and enums the same node (brands aside).
pub(crate) fn same_type(a: Type, b: Type) -> bool {
    match (a.which(), b.which()) {
        (TypeVariant::List(a), TypeVariant::List(b)) => same_type(a, b),
        (TypeVariant::Struct(a), TypeVariant::Struct(b)) => {
            crate::schema::node_id(a.generic.encoded_node) == crate::schema::node_id(b.generic.encoded_node)
        }
        (TypeVariant::Enum(a), TypeVariant::Enum(b)) => {
            crate::schema::node_id(a.encoded_node) == crate::schema::node_id(b.encoded_node)
        }
        (a, b) => core::mem::discriminant(&a) == core::mem::discriminant(&b),
    }
}

/// How a list of `element` is encoded.
pub(crate) fn element_size(element: Type) -> ElementSize {
    match element.which() {
        TypeVariant::Void => ElementSize::Void,
        TypeVariant::Bool => ElementSize::Bit,
        TypeVariant::Int8 | TypeVariant::UInt8 => ElementSize::Byte,
        TypeVariant::Int16 | TypeVariant::UInt16 | TypeVariant::Enum(_) => ElementSize::TwoBytes,
        TypeVariant::Int32 | TypeVariant::UInt32 | TypeVariant::Float32 => ElementSize::FourBytes,
        TypeVariant::Int64 | TypeVariant::UInt64 | TypeVariant::Float64 => ElementSize::EightBytes,
        TypeVariant::Struct(_) => ElementSize::InlineComposite,
        TypeVariant::Text
        | TypeVariant::Data
        | TypeVariant::List(_)
        | TypeVariant::AnyPointer
        | TypeVariant::Capability => ElementSize::Pointer,
    }
}

/// The bits a data field's stored value is XORed with: its default.
pub(crate) fn default_bits(default: value::Reader<'static>) -> Result<u64> {
    Ok(match default.which()? {
        value::Which::Void(()) => 0,
        value::Which::Bool(v) => v as u64,
        value::Which::Int8(v) => v as u8 as u64,
        value::Which::Int16(v) => v as u16 as u64,
        value::Which::Int32(v) => v as u32 as u64,
        value::Which::Int64(v) => v as u64,
        value::Which::Uint8(v) => v as u64,
        value::Which::Uint16(v) => v as u64,
        value::Which::Uint32(v) => v as u64,
        value::Which::Uint64(v) => v,
        value::Which::Float32(v) => v.to_bits() as u64,
        value::Which::Float64(v) => v.to_bits(),
        value::Which::Enum(v) => v as u64,
        _ => return Err(Error::failed("invalid schema: a data field's default is a pointer".to_string())),
    })
}

/// The pointer of a pointer field's default value, if it has one that is
/// not null.
pub(crate) fn default_pointer(default: value::Reader<'static>) -> Result<Option<PointerReader<'static>>> {
    match default.which()? {
        value::Which::Text(_)
        | value::Which::Data(_)
        | value::Which::List(_)
        | value::Which::Struct(_)
        | value::Which::AnyPointer(_) => {}
        _ => return Ok(None),
    }
    // Every pointer of a value is its first pointer.
    let pointer = default.into_internal_struct_reader().get_pointer_field(0);
    Ok(if pointer.is_null() { None } else { Some(pointer) })
}

/// The value of type `ty` that `pointer` points to (a null pointer reads as
/// an empty text, data or list, or a struct of defaults).
pub(crate) fn read_pointer<'a>(pointer: PointerReader<'a>, ty: Type) -> Result<Reader<'a>> {
    use Reader as V;
    Ok(match ty.which() {
        TypeVariant::Text => V::Text(TextReader::new(pointer.get_text(None)?)),
        TypeVariant::Data => V::Data(pointer.get_data(None)?),
        TypeVariant::List(element) => {
            V::List(ListReader::new(pointer.get_list(element_size(element), None)?, element))
        }
        TypeVariant::Struct(s) => V::Struct(StructReader::new(pointer.get_struct(None)?, s.into())),
        TypeVariant::AnyPointer => V::AnyPointer(any_pointer::Reader::new(pointer)),
        TypeVariant::Capability => V::Capability(Capability),
        _ => return Err(Error::failed("a value of a data type read from a pointer".to_string())),
    })
}

/// The size of a new struct of `schema`.
pub(crate) fn struct_size(schema: StructSchema) -> Result<StructSize> {
    let node = schema.get_struct_proto()?;
    Ok(StructSize { data: node.get_data_word_count(), pointers: node.get_pointer_count() })
}

/// What a checked value writes: nothing (Void), a bit, `width` bytes of
/// bits, or a pointer.
pub(crate) enum Stored {
    None,
    Bool(bool),
    Bits(u64, usize),
    Pointer,
}

/// Checks that `value` may be stored as type `ty` and gives its bits.
pub(crate) fn check_value(ty: Type, value: Reader<'_>) -> Result<Stored> {
    use Reader as V;
    let wrong = || Error::failed(format!("a value of {} cannot be stored as {}", value.kind_name(), type_name(ty)));
    let integer = |min: i128, max: i128, width: usize| -> Result<Stored> {
        let v = value.as_i128().ok_or_else(wrong)?;
        if v < min || v > max {
            return Err(Error::failed(format!("{} is out of range for {}", v, type_name(ty))));
        }
        Ok(Stored::Bits(v as u64 & (u64::MAX >> (64 - width * 8)), width))
    };
    match ty.which() {
        TypeVariant::Void => match value {
            V::Void => Ok(Stored::None),
            _ => Err(wrong()),
        },
        TypeVariant::Bool => match value {
            V::Bool(v) => Ok(Stored::Bool(v)),
            _ => Err(wrong()),
        },
        TypeVariant::Int8 => integer(i8::MIN as i128, i8::MAX as i128, 1),
        TypeVariant::Int16 => integer(i16::MIN as i128, i16::MAX as i128, 2),
        TypeVariant::Int32 => integer(i32::MIN as i128, i32::MAX as i128, 4),
        TypeVariant::Int64 => integer(i64::MIN as i128, i64::MAX as i128, 8),
        TypeVariant::UInt8 => integer(0, u8::MAX as i128, 1),
        TypeVariant::UInt16 => integer(0, u16::MAX as i128, 2),
        TypeVariant::UInt32 => integer(0, u32::MAX as i128, 4),
        TypeVariant::UInt64 => integer(0, u64::MAX as i128, 8),
        TypeVariant::Float32 => Ok(Stored::Bits((value.as_f64().ok_or_else(wrong)? as f32).to_bits() as u64, 4)),
        TypeVariant::Float64 => Ok(Stored::Bits(value.as_f64().ok_or_else(wrong)?.to_bits(), 8)),
        TypeVariant::Enum(e) => match value {
            V::Enum(v) if v.get_schema().get_id()? == crate::schema::EnumSchema::new(e).get_id()? => {
                Ok(Stored::Bits(v.get_value() as u64, 2))
            }
            V::UInt16(v) => Ok(Stored::Bits(v as u64, 2)),
            _ => Err(wrong()),
        },
        TypeVariant::Text => match value {
            V::Text(_) => Ok(Stored::Pointer),
            _ => Err(wrong()),
        },
        TypeVariant::Data => match value {
            V::Data(_) => Ok(Stored::Pointer),
            _ => Err(wrong()),
        },
        TypeVariant::Struct(s) => match value {
            V::Struct(v) if v.get_schema().get_id()? == StructSchema::new(s).get_id()? => Ok(Stored::Pointer),
            _ => Err(wrong()),
        },
        TypeVariant::List(element) => match value {
            V::List(v) if same_type(v.element_type(), element) => Ok(Stored::Pointer),
            _ => Err(wrong()),
        },
        TypeVariant::AnyPointer => match value {
            V::Text(_) | V::Data(_) | V::Struct(_) | V::List(_) | V::AnyPointer(_) => Ok(Stored::Pointer),
            _ => Err(wrong()),
        },
        TypeVariant::Capability => {
            Err(Error::unimplemented("capabilities cannot be set through dynamic values yet".to_string()))
        }
    }
}

/// A name of a type for error messages.
pub(crate) fn type_name(ty: Type) -> String {
    match ty.which() {
        TypeVariant::Void => "Void".into(),
        TypeVariant::Bool => "Bool".into(),
        TypeVariant::Int8 => "Int8".into(),
        TypeVariant::Int16 => "Int16".into(),
        TypeVariant::Int32 => "Int32".into(),
        TypeVariant::Int64 => "Int64".into(),
        TypeVariant::UInt8 => "UInt8".into(),
        TypeVariant::UInt16 => "UInt16".into(),
        TypeVariant::UInt32 => "UInt32".into(),
        TypeVariant::UInt64 => "UInt64".into(),
        TypeVariant::Float32 => "Float32".into(),
        TypeVariant::Float64 => "Float64".into(),
        TypeVariant::Text => "Text".into(),
        TypeVariant::Data => "Data".into(),
        TypeVariant::Struct(s) => StructSchema::new(s).display_name(),
        TypeVariant::Enum(e) => match crate::schema::EnumSchema::new(e).get_proto() {
            Ok(p) => p.get_display_name().ok().and_then(|n| n.to_str().ok()).unwrap_or("an enum").to_string(),
            Err(_) => "an enum".into(),
        },
        TypeVariant::AnyPointer => "AnyPointer".into(),
        TypeVariant::Capability => "a capability".into(),
        TypeVariant::List(element) => format!("List({})", type_name(element)),
    }
}

/// Copies `value`, already checked against the pointer's type, into `pointer`.
pub(crate) fn set_pointer(mut pointer: PointerBuilder<'_>, value: Reader<'_>) -> Result<()> {
    use Reader as V;
    match value {
        V::Text(t) => pointer.set_text(t.get()),
        V::Data(d) => pointer.set_data(d),
        V::Struct(s) => pointer.set_struct(&s.reader, false)?,
        V::List(l) => pointer.set_list(&l.reader, false)?,
        V::AnyPointer(p) => pointer.copy_from(p.pointer(), false)?,
        other => return Err(Error::failed(format!("a value of {} is not stored in a pointer", other.kind_name()))),
    }
    Ok(())
}

/// The value of type `ty` in `pointer`, to build on.
pub(crate) fn build_pointer(pointer: PointerBuilder<'_>, ty: Type) -> Result<Builder<'_>> {
    use Builder as B;
    Ok(match ty.which() {
        TypeVariant::Text => B::Text(pointer.get_text(None)?),
        TypeVariant::Data => B::Data(pointer.get_data(None)?),
        TypeVariant::Struct(s) => B::Struct(StructBuilder::new(pointer.get_struct(struct_size(s.into())?, None)?, s.into())),
        TypeVariant::List(element) => B::List(ListBuilder::get_from(pointer, element)?),
        TypeVariant::AnyPointer => B::AnyPointer(any_pointer::Builder::new(pointer)),
        TypeVariant::Capability => B::Capability(Capability),
        _ => return Err(Error::failed("a value of a data type built in a pointer".to_string())),
    })
}

/// A new value of type `ty` and `size` elements (bytes) in `pointer`.
pub(crate) fn init_pointer(pointer: PointerBuilder<'_>, ty: Type, size: u32) -> Result<Builder<'_>> {
    use Builder as B;
    Ok(match ty.which() {
        TypeVariant::Text => B::Text(pointer.init_text(size)),
        TypeVariant::Data => B::Data(pointer.init_data(size)),
        TypeVariant::List(element) => B::List(ListBuilder::init_in(pointer, element, size)?),
        _ => return Err(Error::failed(format!("{} has no size to initialise with", type_name(ty)))),
    })
}
