//! Lists of structs.

use core::marker::PhantomData;

use crate::introspect;
use crate::private::layout::{ElementSize, ListBuilder, ListReader, PointerBuilder, PointerReader};
use crate::traits::{FromPointerBuilder, FromPointerReader, HasStructSize, IntoInternalStructReader, OwnedStruct, SetterInput};
use crate::{Result, Word};

#[derive(Clone, Copy)]
pub struct Owned<T>
where
    T: OwnedStruct,
{
    marker: PhantomData<T>,
}

impl<T> introspect::Introspect for Owned<T>
where
    T: OwnedStruct,
{
    fn introspect() -> introspect::Type {
        introspect::Type::list_of(T::introspect())
    }
}

impl<T> crate::traits::Owned for Owned<T>
where
    T: OwnedStruct,
{
    type Reader<'a> = Reader<'a, T>;
    type Builder<'a> = Builder<'a, T>;
}

// Generic structs and interfaces pipeline on their parameters whatever they
// are bound to; a pipelined list of structs holds no capability to call.
impl<T> crate::traits::Pipelined for Owned<T>
where
    T: OwnedStruct,
{
    type Pipeline = crate::any_pointer::Pipeline;
}

pub struct Reader<'a, T>
where
    T: OwnedStruct,
{
    marker: PhantomData<T>,
    reader: ListReader<'a>,
}

impl<'a, T: OwnedStruct> Clone for Reader<'a, T> {
    fn clone(&self) -> Self {
        *self
    }
}

impl<'a, T: OwnedStruct> Copy for Reader<'a, T> {}

impl<'a, T: OwnedStruct> Reader<'a, T> {
    pub fn len(&self) -> u32 {
        self.reader.len()
    }
    pub fn is_empty(&self) -> bool {
        self.reader.is_empty()
    }
    pub fn get(self, index: u32) -> T::Reader<'a> {
        self.reader.get_struct_element(index).into()
    }
}

impl<'a, T: OwnedStruct> FromPointerReader<'a> for Reader<'a, T> {
    fn get_from_pointer(reader: &PointerReader<'a>, default: Option<&'a [Word]>) -> Result<Reader<'a, T>> {
        Ok(Reader { marker: PhantomData, reader: reader.get_list(ElementSize::InlineComposite, default)? })
    }
}

impl<'a, T> SetterInput<Owned<T>> for Reader<'a, T>
where
    T: OwnedStruct,
{
    fn set_pointer_builder(mut pointer: PointerBuilder<'_>, value: Reader<'a, T>, canonicalize: bool) -> Result<()> {
        pointer.set_list(&value.reader, canonicalize)
    }
}

pub struct Builder<'a, T>
where
    T: OwnedStruct,
{
    marker: PhantomData<T>,
    builder: ListBuilder<'a>,
}

impl<'a, T: OwnedStruct> Builder<'a, T> {
    pub fn len(&self) -> u32 {
        self.builder.len()
    }
    pub fn is_empty(&self) -> bool {
        self.builder.is_empty()
    }
    pub fn get(self, index: u32) -> T::Builder<'a> {
        self.builder.get_struct_element(index).into()
    }
    pub fn reborrow(&mut self) -> Builder<'_, T> {
        Builder { marker: PhantomData, builder: self.builder.reborrow() }
    }
    pub fn into_reader(self) -> Reader<'a, T> {
        Reader { marker: PhantomData, reader: self.builder.into_reader() }
    }
    /// Copies `value` into element `index`: the fields that fit the list's
    /// element size, the rest dropped.
    pub fn set_with_caveats<'b>(&mut self, index: u32, value: T::Reader<'b>) -> Result<()> {
        let value = value.into_internal_struct_reader();
        self.builder.reborrow().get_struct_element(index).copy_content_from(&value)
    }
}

impl<'a, T: OwnedStruct> FromPointerBuilder<'a> for Builder<'a, T> {
    fn init_pointer(builder: PointerBuilder<'a>, size: u32) -> Builder<'a, T> {
        let struct_size = <T::Builder<'a> as HasStructSize>::STRUCT_SIZE;
        Builder { marker: PhantomData, builder: builder.init_struct_list(size, struct_size) }
    }
    fn get_from_pointer(builder: PointerBuilder<'a>, default: Option<&'a [Word]>) -> Result<Builder<'a, T>> {
        let struct_size = <T::Builder<'a> as HasStructSize>::STRUCT_SIZE;
        Ok(Builder { marker: PhantomData, builder: builder.get_struct_list(struct_size, default)? })
    }
}
