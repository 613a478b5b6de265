//! Values of any schema type, read and built through their schema.

use crate::schema::EnumSchema;
use crate::{dynamic_struct, text};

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
}

impl core::fmt::Debug for Enum {
    fn fmt(&self, f: &mut core::fmt::Formatter<'_>) -> core::result::Result<(), core::fmt::Error> {
        unimplemented!()
    }
}

#[derive(Clone, Copy, Debug)]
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
    Struct(dynamic_struct::Reader<'a>),
    Capability(Capability),
}

#[derive(Clone, Copy)]
pub struct TextReader<'a>(text::Reader<'a>);

impl core::fmt::Debug for TextReader<'_> {
    fn fmt(&self, f: &mut core::fmt::Formatter<'_>) -> core::result::Result<(), core::fmt::Error> {
        unimplemented!()
    }
}

#[derive(Clone, Copy, Debug)]
pub struct Capability;

impl<'a> From<Enum> for Reader<'a> {
    fn from(e: Enum) -> Reader<'a> {
        Reader::Enum(e)
    }
}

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
    Struct(dynamic_struct::Builder<'a>),
    Capability(Capability),
}

impl<'a> From<Enum> for Builder<'a> {
    fn from(e: Enum) -> Builder<'a> {
        Builder::Enum(e)
    }
}
