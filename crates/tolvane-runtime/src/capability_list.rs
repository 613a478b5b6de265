//! Lists of capabilities (interface clients).

use core::marker::PhantomData;

use crate::hooks::{ClientHook, FromClientHook};
use crate::introspect;
use crate::private::layout::{ElementSize, ListBuilder, ListReader, PointerBuilder, PointerReader};
use crate::traits::{FromPointerBuilder, FromPointerReader, SetterInput};
use crate::{Result, Word};

#[derive(Clone, Copy)]
pub struct Owned<T>
where
    T: FromClientHook,
{
    marker: PhantomData<T>,
}

impl<T> introspect::Introspect for Owned<T>
where
    T: FromClientHook,
{
    fn introspect() -> introspect::Type {
        introspect::Type::list_of(introspect::TypeVariant::Capability.into())
    }
}

impl<T> crate::traits::Owned for Owned<T>
where
    T: FromClientHook,
{
    type Reader<'a> = Reader<'a, T>;
    type Builder<'a> = Builder<'a, T>;
}

// Generic structs and interfaces pipeline on their parameters whatever they
// are bound to; a pipelined list of capabilities holds no capability to
// call itself.
impl<T> crate::traits::Pipelined for Owned<T>
where
    T: FromClientHook,
{
    type Pipeline = crate::any_pointer::Pipeline;
}

pub struct Reader<'a, T>
where
    T: FromClientHook,
{
    marker: PhantomData<T>,
    reader: ListReader<'a>,
}

impl<'a, T: FromClientHook> Clone for Reader<'a, T> {
    fn clone(&self) -> Self {
        *self
    }
}

impl<'a, T: FromClientHook> Copy for Reader<'a, T> {}

impl<'a, T: FromClientHook> Reader<'a, T> {
    pub fn len(&self) -> u32 {
        self.reader.len()
    }
    pub fn is_empty(&self) -> bool {
        self.reader.is_empty()
    }
    pub fn get(self, index: u32) -> Result<T> {
        Ok(FromClientHook::new(self.reader.get_pointer_element(index).get_capability()?))
    }
}

impl<'a, T: FromClientHook> FromPointerReader<'a> for Reader<'a, T> {
    fn get_from_pointer(reader: &PointerReader<'a>, default: Option<&'a [Word]>) -> Result<Reader<'a, T>> {
        Ok(Reader { marker: PhantomData, reader: reader.get_list(ElementSize::Pointer, default)? })
    }
}

impl<'a, T> SetterInput<Owned<T>> for Reader<'a, T>
where
    T: FromClientHook,
{
    fn set_pointer_builder(mut pointer: PointerBuilder<'_>, value: Reader<'a, T>, canonicalize: bool) -> Result<()> {
        pointer.set_list(&value.reader, canonicalize)
    }
}

pub struct Builder<'a, T>
where
    T: FromClientHook,
{
    marker: PhantomData<T>,
    builder: ListBuilder<'a>,
}

impl<'a, T: FromClientHook> Builder<'a, T> {
    pub fn len(&self) -> u32 {
        self.builder.len()
    }
    pub fn is_empty(&self) -> bool {
        self.builder.is_empty()
    }
    pub fn set(&mut self, index: u32, value: Box<dyn ClientHook>) {
        self.builder.reborrow().get_pointer_element(index).set_capability(value)
    }
    pub fn into_reader(self) -> Reader<'a, T> {
        Reader { marker: PhantomData, reader: self.builder.into_reader() }
    }
}

impl<'a, T: FromClientHook> FromPointerBuilder<'a> for Builder<'a, T> {
    fn init_pointer(builder: PointerBuilder<'a>, size: u32) -> Builder<'a, T> {
        Builder { marker: PhantomData, builder: builder.init_list(ElementSize::Pointer, size) }
    }
    fn get_from_pointer(builder: PointerBuilder<'a>, default: Option<&'a [Word]>) -> Result<Builder<'a, T>> {
        Ok(Builder { marker: PhantomData, builder: builder.get_list(ElementSize::Pointer, default)? })
    }
}
