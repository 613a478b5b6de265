//! Lists of void, bool and numbers.

use core::marker::PhantomData;

use crate::introspect;
use crate::private::layout::{ListBuilder, ListReader, PointerBuilder, PointerReader, PrimitiveElement};
use crate::traits::{FromPointerBuilder, FromPointerReader, SetterInput};
use crate::{Result, Word};

#[derive(Clone, Copy)]
pub struct Owned<T> {
    marker: PhantomData<T>,
}

impl<T> introspect::Introspect for Owned<T>
where
    T: PrimitiveElement + introspect::Introspect,
{
    fn introspect() -> introspect::Type {
        introspect::Type::list_of(T::introspect())
    }
}

impl<T> crate::traits::Owned for Owned<T>
where
    T: PrimitiveElement + introspect::Introspect,
{
    type Reader<'a> = Reader<'a, T>;
    type Builder<'a> = Builder<'a, T>;
}

// Generic structs and interfaces pipeline on their parameters whatever they
// are bound to; a pipelined list of primitives holds no capability to call.
impl<T> crate::traits::Pipelined for Owned<T>
where
    T: PrimitiveElement + introspect::Introspect,
{
    type Pipeline = crate::any_pointer::Pipeline;
}

#[derive(Clone, Copy)]
pub struct Reader<'a, T>
where
    T: PrimitiveElement,
{
    marker: PhantomData<T>,
    reader: ListReader<'a>,
}

impl<'a, T: PrimitiveElement> Reader<'a, T> {
    pub fn len(&self) -> u32 {
        self.reader.len()
    }
    pub fn is_empty(&self) -> bool {
        self.reader.is_empty()
    }
    pub fn get(&self, index: u32) -> T {
        T::get(&self.reader, index)
    }
}

impl<'a, T: PrimitiveElement> FromPointerReader<'a> for Reader<'a, T> {
    fn get_from_pointer(reader: &PointerReader<'a>, default: Option<&'a [Word]>) -> Result<Reader<'a, T>> {
        Ok(Reader { marker: PhantomData, reader: reader.get_list(T::element_size(), default)? })
    }
}

impl<'a, T> SetterInput<Owned<T>> for Reader<'a, T>
where
    T: PrimitiveElement,
{
    fn set_pointer_builder(mut pointer: PointerBuilder<'_>, value: Reader<'a, T>, canonicalize: bool) -> Result<()> {
        pointer.set_list(&value.reader, canonicalize)
    }
}

impl<'a, T> SetterInput<Owned<T>> for &'a [T]
where
    T: PrimitiveElement,
{
    fn set_pointer_builder(pointer: PointerBuilder<'_>, value: &'a [T], canonicalize: bool) -> Result<()> {
        let len = u32::try_from(value.len()).map_err(|_| crate::Error::failed("list too long".to_string()))?;
        let list = pointer.init_list(T::element_size(), len);
        for (i, v) in value.iter().enumerate() {
            T::set(&list, i as u32, *v);
        }
        Ok(())
    }
}

pub struct Builder<'a, T>
where
    T: PrimitiveElement,
{
    marker: PhantomData<T>,
    builder: ListBuilder<'a>,
}

impl<'a, T: PrimitiveElement> Builder<'a, T> {
    pub fn len(&self) -> u32 {
        self.builder.len()
    }
    pub fn is_empty(&self) -> bool {
        self.builder.is_empty()
    }
    pub fn set(&mut self, index: u32, value: T) {
        T::set(&self.builder, index, value)
    }
    pub fn get(&self, index: u32) -> T {
        T::get_from_builder(&self.builder, index)
    }
    pub fn into_reader(self) -> Reader<'a, T> {
        Reader { marker: PhantomData, reader: self.builder.into_reader() }
    }
    pub fn reborrow(&mut self) -> Builder<'_, T> {
        Builder { marker: PhantomData, builder: self.builder.reborrow() }
    }
}

impl<'a, T: PrimitiveElement> FromPointerBuilder<'a> for Builder<'a, T> {
    fn init_pointer(builder: PointerBuilder<'a>, size: u32) -> Builder<'a, T> {
        Builder { marker: PhantomData, builder: builder.init_list(T::element_size(), size) }
    }
    fn get_from_pointer(builder: PointerBuilder<'a>, default: Option<&'a [Word]>) -> Result<Builder<'a, T>> {
        Ok(Builder { marker: PhantomData, builder: builder.get_list(T::element_size(), default)? })
    }
}
