//! Lists of data.

use crate::introspect;
use crate::private::layout::{ElementSize, ListBuilder, ListReader, PointerBuilder, PointerReader};
use crate::traits::{FromPointerBuilder, FromPointerReader, SetterInput};
use crate::{data, Result, Word};

#[derive(Clone, Copy)]
pub struct Owned;

impl introspect::Introspect for Owned {
    fn introspect() -> introspect::Type {
        introspect::Type::list_of(introspect::TypeVariant::Data.into())
    }
}

impl crate::traits::Owned for Owned {
    type Reader<'a> = Reader<'a>;
    type Builder<'a> = Builder<'a>;
}

// Generic structs and interfaces pipeline on their parameters whatever they
// are bound to; a pipelined list of data holds no capability to call.
impl crate::traits::Pipelined for Owned {
    type Pipeline = crate::any_pointer::Pipeline;
}

#[derive(Clone, Copy)]
pub struct Reader<'a> {
    reader: ListReader<'a>,
}

impl<'a> Reader<'a> {
    pub fn len(&self) -> u32 {
        self.reader.len()
    }
    pub fn is_empty(&self) -> bool {
        self.reader.is_empty()
    }
    pub fn get(self, index: u32) -> Result<data::Reader<'a>> {
        self.reader.get_pointer_element(index).get_data(None)
    }
}

impl<'a> FromPointerReader<'a> for Reader<'a> {
    fn get_from_pointer(reader: &PointerReader<'a>, default: Option<&'a [Word]>) -> Result<Reader<'a>> {
        Ok(Reader { reader: reader.get_list(ElementSize::Pointer, default)? })
    }
}

impl<'a> SetterInput<Owned> for Reader<'a> {
    fn set_pointer_builder(mut pointer: PointerBuilder<'_>, value: Reader<'a>, canonicalize: bool) -> Result<()> {
        pointer.set_list(&value.reader, canonicalize)
    }
}

pub struct Builder<'a> {
    builder: ListBuilder<'a>,
}

impl<'a> Builder<'a> {
    pub fn len(&self) -> u32 {
        self.builder.len()
    }
    pub fn is_empty(&self) -> bool {
        self.builder.is_empty()
    }
    pub fn set(&mut self, index: u32, value: data::Reader<'_>) {
        self.builder.reborrow().get_pointer_element(index).set_data(value)
    }
    pub fn into_reader(self) -> Reader<'a> {
        Reader { reader: self.builder.into_reader() }
    }
}

impl<'a> FromPointerBuilder<'a> for Builder<'a> {
    fn init_pointer(builder: PointerBuilder<'a>, size: u32) -> Builder<'a> {
        Builder { builder: builder.init_list(ElementSize::Pointer, size) }
    }
    fn get_from_pointer(builder: PointerBuilder<'a>, default: Option<&'a [Word]>) -> Result<Builder<'a>> {
        Ok(Builder { builder: builder.get_list(ElementSize::Pointer, default)? })
    }
}
