//! The traits that tie generated types to the runtime.

use crate::introspect::Introspect;
use crate::private::layout::{CapTable, PointerBuilder, PointerReader, StructBuilder, StructReader, StructSize};
use crate::{Result, Word};

/// A type known by its schema node id.
pub trait HasTypeId {
    const TYPE_ID: u64;
}

/// A struct builder that knows the size a new struct of its type takes.
pub trait HasStructSize {
    const STRUCT_SIZE: StructSize;
}

/// A reader that can be read out of a pointer, with a default for a null one.
pub trait FromPointerReader<'a>: Sized {
    fn get_from_pointer(reader: &PointerReader<'a>, default: Option<&'a [Word]>) -> Result<Self>;
}

/// A builder that can be initialised in, or fetched from, a pointer.
pub trait FromPointerBuilder<'a>: Sized {
    fn init_pointer(builder: PointerBuilder<'a>, length: u32) -> Self;
    fn get_from_pointer(builder: PointerBuilder<'a>, default: Option<&'a [Word]>) -> Result<Self>;
}

/// A value that can be copied into a pointer whose type is `Receiver`.
pub trait SetterInput<Receiver: ?Sized> {
    fn set_pointer_builder(builder: PointerBuilder<'_>, input: Self, canonicalize: bool) -> Result<()>;
}

/// The marker type of a pointer type: names its reader and builder.
pub trait Owned: Introspect {
    type Reader<'a>: FromPointerReader<'a> + SetterInput<Self>;
    type Builder<'a>: FromPointerBuilder<'a>;
}

/// The marker type of a struct type.
pub trait OwnedStruct: Introspect {
    type Reader<'a>: From<StructReader<'a>> + SetterInput<Self> + IntoInternalStructReader<'a>;
    type Builder<'a>: From<StructBuilder<'a>> + HasStructSize;
}

/// A type that has a pipeline form, for promised results.
pub trait Pipelined {
    type Pipeline;
}

pub trait IntoInternalStructReader<'a> {
    fn into_internal_struct_reader(self) -> StructReader<'a>;
}

/// Attaches a capability table to a reader.
pub trait Imbue<'a> {
    fn imbue(&mut self, caps: &'a CapTable);
}

/// Attaches a capability table to a builder.
pub trait ImbueMut<'a> {
    fn imbue_mut(&mut self, caps: &'a mut CapTable);
}
