//! Wire-level readers and builders that generated accessors call.

use core::marker::PhantomData;

use crate::capability::ClientHook;
use crate::{text, data, MessageSize, Result, Word};

/// Capabilities a message refers to, by index.
pub type CapTable = Vec<Option<Box<dyn ClientHook>>>;

#[derive(Clone, Copy)]
pub enum CapTableReader<'a> {
    Plain(&'a CapTable),
}

pub enum CapTableBuilder<'a> {
    Plain(&'a mut CapTable),
}

/// Size of a struct's data section (words) and pointer section (pointers).
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub struct StructSize {
    pub data: u16,
    pub pointers: u16,
}

/// A value stored in a struct's data section. `Raw` is the integer of the
/// same width that a default value is XORed with.
pub trait Primitive: Copy {
    type Raw: Copy;
    fn get(raw: &Self::Raw) -> Self;
    fn set(raw: &mut Self::Raw, value: Self);
}

macro_rules! primitive {
    ($($t:ty => $raw:ty),*) => {$(
        impl Primitive for $t {
            type Raw = $raw;
            fn get(raw: &$raw) -> Self { unimplemented!() }
            fn set(raw: &mut $raw, value: Self) { unimplemented!() }
        }
    )*};
}

primitive!(u8 => u8, u16 => u16, u32 => u32, u64 => u64, i8 => i8, i16 => i16, i32 => i32, i64 => i64,
           f32 => u32, f64 => u64);

/// An element type of a list of primitives.
pub trait PrimitiveElement: Copy {
    fn get(list: &ListReader<'_>, index: u32) -> Self;
    fn get_from_builder(list: &ListBuilder<'_>, index: u32) -> Self;
    fn set(list: &ListBuilder<'_>, index: u32, value: Self);
    fn element_size() -> ElementSize;
}

macro_rules! primitive_element {
    ($($t:ty),*) => {$(
        impl PrimitiveElement for $t {
            fn get(list: &ListReader<'_>, index: u32) -> Self { unimplemented!() }
            fn get_from_builder(list: &ListBuilder<'_>, index: u32) -> Self { unimplemented!() }
            fn set(list: &ListBuilder<'_>, index: u32, value: Self) { unimplemented!() }
            fn element_size() -> ElementSize { unimplemented!() }
        }
    )*};
}

primitive_element!((), bool, u8, u16, u32, u64, i8, i16, i32, i64, f32, f64);

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum ElementSize {
    Void,
    Bit,
    Byte,
    TwoBytes,
    FourBytes,
    EightBytes,
    Pointer,
    InlineComposite,
}

#[derive(Clone, Copy)]
pub struct PointerReader<'a> {
    marker: PhantomData<&'a ()>,
    cap_table: Option<CapTableReader<'a>>,
    pointer: *const Word,
    nesting_limit: i32,
}

impl<'a> PointerReader<'a> {
    pub fn new_default<'b>() -> PointerReader<'b> {
        unimplemented!()
    }
    pub fn is_null(&self) -> bool {
        unimplemented!()
    }
    pub fn total_size(&self) -> Result<MessageSize> {
        unimplemented!()
    }
    pub fn get_struct(&self, default: Option<&'a [Word]>) -> Result<StructReader<'a>> {
        unimplemented!()
    }
    pub fn get_list(&self, expected_element_size: ElementSize, default: Option<&'a [Word]>) -> Result<ListReader<'a>> {
        unimplemented!()
    }
    pub fn get_text(&self, default: Option<&'a [Word]>) -> Result<text::Reader<'a>> {
        unimplemented!()
    }
    pub fn get_data(&self, default: Option<&'a [Word]>) -> Result<data::Reader<'a>> {
        unimplemented!()
    }
    pub fn get_capability(&self) -> Result<Box<dyn ClientHook>> {
        unimplemented!()
    }
    pub fn imbue(&mut self, cap_table: CapTableReader<'a>) {
        unimplemented!()
    }
}

pub struct PointerBuilder<'a> {
    marker: PhantomData<&'a mut ()>,
    cap_table: Option<CapTableReader<'a>>,
    pointer: *mut Word,
}

impl<'a> PointerBuilder<'a> {
    pub fn reborrow(&mut self) -> PointerBuilder<'_> {
        unimplemented!()
    }
    pub fn is_null(&self) -> bool {
        unimplemented!()
    }
    pub fn into_reader(self) -> PointerReader<'a> {
        unimplemented!()
    }
    pub fn as_reader(&self) -> PointerReader<'_> {
        unimplemented!()
    }
    pub fn get_struct(self, size: StructSize, default: Option<&'a [Word]>) -> Result<StructBuilder<'a>> {
        unimplemented!()
    }
    pub fn init_struct(self, size: StructSize) -> StructBuilder<'a> {
        unimplemented!()
    }
    pub fn set_struct(&mut self, value: &StructReader, canonicalize: bool) -> Result<()> {
        unimplemented!()
    }
    pub fn get_list(self, element_size: ElementSize, default: Option<&'a [Word]>) -> Result<ListBuilder<'a>> {
        unimplemented!()
    }
    pub fn init_list(self, element_size: ElementSize, element_count: u32) -> ListBuilder<'a> {
        unimplemented!()
    }
    pub fn set_list(&mut self, value: &ListReader, canonicalize: bool) -> Result<()> {
        unimplemented!()
    }
    pub fn get_text(self, default: Option<&'a [Word]>) -> Result<text::Builder<'a>> {
        unimplemented!()
    }
    pub fn init_text(self, size: u32) -> text::Builder<'a> {
        unimplemented!()
    }
    pub fn set_text(&mut self, value: text::Reader<'_>) {
        unimplemented!()
    }
    pub fn get_data(self, default: Option<&'a [Word]>) -> Result<data::Builder<'a>> {
        unimplemented!()
    }
    pub fn init_data(self, size: u32) -> data::Builder<'a> {
        unimplemented!()
    }
    pub fn set_data(&mut self, value: &[u8]) {
        unimplemented!()
    }
    pub fn get_capability(&self) -> Result<Box<dyn ClientHook>> {
        unimplemented!()
    }
    pub fn set_capability(&mut self, cap: Box<dyn ClientHook>) {
        unimplemented!()
    }
    pub fn copy_from(&mut self, other: PointerReader, canonicalize: bool) -> Result<()> {
        unimplemented!()
    }
    pub fn clear(&mut self) {
        unimplemented!()
    }
}

#[derive(Clone, Copy)]
pub struct StructReader<'a> {
    marker: PhantomData<&'a ()>,
    cap_table: Option<CapTableReader<'a>>,
    data: *const u8,
    pointers: *const Word,
    data_size: u32,
    pointer_count: u16,
    nesting_limit: i32,
}

impl<'a> StructReader<'a> {
    pub fn new_default<'b>() -> StructReader<'b> {
        unimplemented!()
    }
    pub fn imbue(&mut self, cap_table: CapTableReader<'a>) {
        unimplemented!()
    }
    pub fn get_data_section_size(&self) -> u32 {
        unimplemented!()
    }
    pub fn get_pointer_section_size(&self) -> u16 {
        unimplemented!()
    }
    pub fn get_data_field<T: Primitive>(&self, offset: usize) -> T {
        unimplemented!()
    }
    pub fn get_data_field_mask<T: Primitive>(&self, offset: usize, mask: T::Raw) -> T {
        unimplemented!()
    }
    pub fn get_bool_field(&self, offset: usize) -> bool {
        unimplemented!()
    }
    pub fn get_bool_field_mask(&self, offset: usize, mask: bool) -> bool {
        unimplemented!()
    }
    pub fn get_pointer_field(&self, ptr_index: usize) -> PointerReader<'a> {
        unimplemented!()
    }
    pub fn is_pointer_field_null(&self, ptr_index: usize) -> bool {
        unimplemented!()
    }
    pub fn total_size(&self) -> Result<MessageSize> {
        unimplemented!()
    }
}

pub struct StructBuilder<'a> {
    marker: PhantomData<&'a mut ()>,
    cap_table: Option<CapTableReader<'a>>,
    data: *mut u8,
    pointers: *mut Word,
    data_size: u32,
    pointer_count: u16,
}

impl<'a> StructBuilder<'a> {
    pub fn reborrow(&mut self) -> StructBuilder<'_> {
        unimplemented!()
    }
    pub fn as_reader(&self) -> StructReader<'_> {
        unimplemented!()
    }
    pub fn into_reader(self) -> StructReader<'a> {
        unimplemented!()
    }
    pub fn imbue(&mut self, cap_table: CapTableBuilder<'a>) {
        unimplemented!()
    }
    pub fn get_data_field<T: Primitive>(&self, offset: usize) -> T {
        unimplemented!()
    }
    pub fn get_data_field_mask<T: Primitive>(&self, offset: usize, mask: T::Raw) -> T {
        unimplemented!()
    }
    pub fn set_data_field<T: Primitive>(&self, offset: usize, value: T) {
        unimplemented!()
    }
    pub fn set_data_field_mask<T: Primitive>(&self, offset: usize, value: T, mask: T::Raw) {
        unimplemented!()
    }
    pub fn get_bool_field(&self, offset: usize) -> bool {
        unimplemented!()
    }
    pub fn get_bool_field_mask(&self, offset: usize, mask: bool) -> bool {
        unimplemented!()
    }
    pub fn set_bool_field(&self, offset: usize, value: bool) {
        unimplemented!()
    }
    pub fn set_bool_field_mask(&self, offset: usize, value: bool, mask: bool) {
        unimplemented!()
    }
    pub fn get_pointer_field(self, ptr_index: usize) -> PointerBuilder<'a> {
        unimplemented!()
    }
    pub fn is_pointer_field_null(&self, ptr_index: usize) -> bool {
        unimplemented!()
    }
    pub fn copy_content_from(&mut self, other: &StructReader) -> Result<()> {
        unimplemented!()
    }
}

#[derive(Clone, Copy)]
pub struct ListReader<'a> {
    marker: PhantomData<&'a ()>,
    cap_table: Option<CapTableReader<'a>>,
    ptr: *const u8,
    element_count: u32,
    step: u32,
    element_size: ElementSize,
    nesting_limit: i32,
}

impl<'a> ListReader<'a> {
    pub fn len(&self) -> u32 {
        unimplemented!()
    }
    pub fn is_empty(&self) -> bool {
        unimplemented!()
    }
    pub fn get_struct_element(&self, index: u32) -> StructReader<'a> {
        unimplemented!()
    }
    pub fn get_pointer_element(self, index: u32) -> PointerReader<'a> {
        unimplemented!()
    }
    pub fn imbue(&mut self, cap_table: CapTableReader<'a>) {
        unimplemented!()
    }
}

pub struct ListBuilder<'a> {
    marker: PhantomData<&'a mut ()>,
    cap_table: Option<CapTableReader<'a>>,
    ptr: *mut u8,
    element_count: u32,
    step: u32,
    element_size: ElementSize,
}

impl<'a> ListBuilder<'a> {
    pub fn reborrow(&mut self) -> ListBuilder<'_> {
        unimplemented!()
    }
    pub fn into_reader(self) -> ListReader<'a> {
        unimplemented!()
    }
    pub fn as_reader(&self) -> ListReader<'_> {
        unimplemented!()
    }
    pub fn len(&self) -> u32 {
        unimplemented!()
    }
    pub fn is_empty(&self) -> bool {
        unimplemented!()
    }
    pub fn get_struct_element(self, index: u32) -> StructBuilder<'a> {
        unimplemented!()
    }
    pub fn get_pointer_element(self, index: u32) -> PointerBuilder<'a> {
        unimplemented!()
    }
}
