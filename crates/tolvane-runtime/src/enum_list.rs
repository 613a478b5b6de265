//! Lists of enums, stored as 16-bit numbers.

use core::marker::PhantomData;

use crate::introspect;
use crate::private::layout::{ElementSize, ListBuilder, ListReader, PointerBuilder, PointerReader, PrimitiveElement};
use crate::traits::{FromPointerBuilder, FromPointerReader, SetterInput};
use crate::{NotInSchema, Result, Word};

#[derive(Clone, Copy)]
pub struct Owned<T> {
    marker: PhantomData<T>,
}

impl<T> introspect::Introspect for Owned<T>
where
    T: TryFrom<u16, Error = NotInSchema> + introspect::Introspect,
{
    fn introspect() -> introspect::Type {
        introspect::Type::list_of(T::introspect())
    }
}

impl<T> crate::traits::Owned for Owned<T>
where
    T: TryFrom<u16, Error = NotInSchema> + Into<u16> + Copy + introspect::Introspect,
{
    type Reader<'a> = Reader<'a, T>;
    type Builder<'a> = Builder<'a, T>;
}

// Generic structs and interfaces pipeline on their parameters whatever they
// are bound to; a pipelined list of enums holds no capability to call.
impl<T> crate::traits::Pipelined for Owned<T>
where
    T: TryFrom<u16, Error = NotInSchema> + Into<u16> + Copy + introspect::Introspect,
{
    type Pipeline = crate::any_pointer::Pipeline;
}

#[derive(Clone, Copy)]
pub struct Reader<'a, T>
where
    T: TryFrom<u16, Error = NotInSchema>,
{
    marker: PhantomData<T>,
    reader: ListReader<'a>,
}

impl<'a, T: TryFrom<u16, Error = NotInSchema>> Reader<'a, T> {
    pub fn len(&self) -> u32 {
        self.reader.len()
    }
    pub fn is_empty(&self) -> bool {
        self.reader.is_empty()
    }
    pub fn get(&self, index: u32) -> core::result::Result<T, NotInSchema> {
        T::try_from(<u16 as PrimitiveElement>::get(&self.reader, index))
    }
}

impl<'a, T: TryFrom<u16, Error = NotInSchema>> FromPointerReader<'a> for Reader<'a, T> {
    fn get_from_pointer(reader: &PointerReader<'a>, default: Option<&'a [Word]>) -> Result<Reader<'a, T>> {
        Ok(Reader { marker: PhantomData, reader: reader.get_list(ElementSize::TwoBytes, default)? })
    }
}

impl<'a, T> SetterInput<Owned<T>> for Reader<'a, T>
where
    T: TryFrom<u16, Error = NotInSchema>,
{
    fn set_pointer_builder(mut pointer: PointerBuilder<'_>, value: Reader<'a, T>, canonicalize: bool) -> Result<()> {
        pointer.set_list(&value.reader, canonicalize)
    }
}

impl<'a, T> SetterInput<Owned<T>> for &'a [T]
where
    T: TryFrom<u16, Error = NotInSchema> + Into<u16> + Copy,
{
    fn set_pointer_builder(pointer: PointerBuilder<'_>, value: &'a [T], canonicalize: bool) -> Result<()> {
        let len = u32::try_from(value.len()).map_err(|_| crate::Error::failed("list too long".to_string()))?;
        let list = pointer.init_list(ElementSize::TwoBytes, len);
        for (i, v) in value.iter().enumerate() {
            <u16 as PrimitiveElement>::set(&list, i as u32, (*v).into());
        }
        Ok(())
    }
}

pub struct Builder<'a, T>
where
    T: TryFrom<u16, Error = NotInSchema>,
{
    marker: PhantomData<T>,
    builder: ListBuilder<'a>,
}

impl<'a, T: TryFrom<u16, Error = NotInSchema> + Into<u16>> Builder<'a, T> {
    pub fn len(&self) -> u32 {
        self.builder.len()
    }
    pub fn is_empty(&self) -> bool {
        self.builder.is_empty()
    }
    pub fn set(&mut self, index: u32, value: T) {
        <u16 as PrimitiveElement>::set(&self.builder, index, value.into())
    }
    pub fn get(&self, index: u32) -> core::result::Result<T, NotInSchema> {
        T::try_from(<u16 as PrimitiveElement>::get_from_builder(&self.builder, index))
    }
    pub fn into_reader(self) -> Reader<'a, T> {
        Reader { marker: PhantomData, reader: self.builder.into_reader() }
    }
}

impl<'a, T: TryFrom<u16, Error = NotInSchema>> FromPointerBuilder<'a> for Builder<'a, T> {
    fn init_pointer(builder: PointerBuilder<'a>, size: u32) -> Builder<'a, T> {
        Builder { marker: PhantomData, builder: builder.init_list(ElementSize::TwoBytes, size) }
    }
    fn get_from_pointer(builder: PointerBuilder<'a>, default: Option<&'a [Word]>) -> Result<Builder<'a, T>> {
        Ok(Builder { marker: PhantomData, builder: builder.get_list(ElementSize::TwoBytes, default)? })
    }
}
