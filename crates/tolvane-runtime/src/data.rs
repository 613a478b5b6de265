//! Data: a plain byte blob.

use crate::introspect;
use crate::private::layout::{Blob, PointerBuilder, PointerReader};
use crate::traits::{FromPointerBuilder, FromPointerReader, SetterInput};
use crate::{Result, Word};

#[derive(Copy, Clone)]
pub struct Owned(());

impl introspect::Introspect for Owned {
    fn introspect() -> introspect::Type {
        introspect::TypeVariant::Data.into()
    }
}

impl crate::traits::Owned for Owned {
    type Reader<'a> = Reader<'a>;
    type Builder<'a> = Builder<'a>;
}

// Generic structs and interfaces pipeline on their parameters whatever they
// are bound to; a pipelined data blob holds no capability to call.
impl crate::traits::Pipelined for Owned {
    type Pipeline = crate::any_pointer::Pipeline;
}

pub type Reader<'a> = &'a [u8];

pub type Builder<'a> = &'a mut [u8];

impl<'a> FromPointerReader<'a> for Reader<'a> {
    fn get_from_pointer(reader: &PointerReader<'a>, default: Option<&'a [Word]>) -> Result<Reader<'a>> {
        reader.get_data(default)
    }
}

impl<'a> SetterInput<Owned> for Reader<'a> {
    fn set_pointer_builder(mut pointer: PointerBuilder<'_>, value: Reader<'a>, _canonicalize: bool) -> Result<()> {
        pointer.set_data(value);
        Ok(())
    }
}

impl<'a> FromPointerBuilder<'a> for Builder<'a> {
    fn init_pointer(builder: PointerBuilder<'a>, size: u32) -> Builder<'a> {
        builder.init_data(size)
    }
    fn get_from_pointer(builder: PointerBuilder<'a>, default: Option<&'a [Word]>) -> Result<Builder<'a>> {
        builder.get_data(default)
    }
}

impl<'a> PointerReader<'a> {
    /// The data this pointer holds, else `default`, else no bytes.
    pub fn get_data(&self, default: Option<&'a [Word]>) -> Result<Reader<'a>> {
        self.get_blob(Blob::Data, default)
    }
}

impl<'a> PointerBuilder<'a> {
    /// The data this pointer holds (a copy of `default` when null), to be
    /// written over in place.
    pub fn get_data(self, default: Option<&'a [Word]>) -> Result<Builder<'a>> {
        self.get_blob(Blob::Data, default)
    }
    /// New data of `size` zero bytes.
    pub fn init_data(self, size: u32) -> Builder<'a> {
        self.init_blob(Blob::Data, size)
    }
    pub fn set_data(&mut self, value: &[u8]) {
        self.set_blob(Blob::Data, value)
    }
}
