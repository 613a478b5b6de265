//! Pointers of any type.

use crate::hooks::{ClientHook, FromClientHook, PipelineHook, PipelineOp};
use crate::introspect;
use crate::private::layout::{PointerBuilder, PointerReader};
use crate::traits::{FromPointerBuilder, FromPointerReader, SetterInput};
use crate::{MessageSize, Result, Word};

#[derive(Copy, Clone)]
pub struct Owned(());

impl introspect::Introspect for Owned {
    fn introspect() -> introspect::Type {
        introspect::TypeVariant::AnyPointer.into()
    }
}

impl crate::traits::Owned for Owned {
    type Reader<'a> = Reader<'a>;
    type Builder<'a> = Builder<'a>;
}

impl crate::traits::Pipelined for Owned {
    type Pipeline = Pipeline;
}

#[derive(Copy, Clone)]
pub struct Reader<'a> {
    reader: PointerReader<'a>,
}

impl<'a> Reader<'a> {
    pub fn new(reader: PointerReader<'a>) -> Reader<'a> {
        Reader { reader }
    }
    pub fn is_null(&self) -> bool {
        self.reader.is_null()
    }
    /// The pointer itself, for reading it through a schema.
    pub(crate) fn pointer(&self) -> PointerReader<'a> {
        self.reader
    }
    pub fn total_size(&self) -> Result<MessageSize> {
        self.reader.total_size()
    }
    pub fn get_as<T: FromPointerReader<'a>>(&self) -> Result<T> {
        T::get_from_pointer(&self.reader, None)
    }
    pub fn get_as_capability<T: FromClientHook>(&self) -> Result<T> {
        Ok(T::new(self.reader.get_capability()?))
    }

    /// The capability that the pointer fields `ops` lead to from here.
    pub(crate) fn get_pipelined_cap(&self, ops: &[PipelineOp]) -> Result<Box<dyn ClientHook>> {
        let mut pointer = self.reader;
        for op in ops {
            if let PipelineOp::GetPointerField(index) = *op {
                pointer = pointer.get_struct(None)?.get_pointer_field(index as usize);
            }
        }
        pointer.get_capability()
    }
}

impl<'a> FromPointerReader<'a> for Reader<'a> {
    fn get_from_pointer(reader: &PointerReader<'a>, default: Option<&'a [Word]>) -> Result<Reader<'a>> {
        Ok(Reader { reader: *reader })
    }
}

impl<'a> SetterInput<Owned> for Reader<'a> {
    fn set_pointer_builder(mut pointer: PointerBuilder<'_>, value: Reader<'a>, canonicalize: bool) -> Result<()> {
        pointer.copy_from(value.reader, canonicalize)
    }
}

pub struct Builder<'a> {
    builder: PointerBuilder<'a>,
}

impl<'a> Builder<'a> {
    pub fn new(builder: PointerBuilder<'a>) -> Builder<'a> {
        Builder { builder }
    }
    pub fn reborrow(&mut self) -> Builder<'_> {
        Builder { builder: self.builder.reborrow() }
    }
    pub fn is_null(&self) -> bool {
        self.builder.is_null()
    }
    pub fn get_as<T: FromPointerBuilder<'a>>(self) -> Result<T> {
        FromPointerBuilder::get_from_pointer(self.builder, None)
    }
    pub fn init_as<T: FromPointerBuilder<'a>>(self) -> T {
        FromPointerBuilder::init_pointer(self.builder, 0)
    }
    pub fn initn_as<T: FromPointerBuilder<'a>>(self, size: u32) -> T {
        FromPointerBuilder::init_pointer(self.builder, size)
    }
    pub fn set_as<Receiver, From: SetterInput<Receiver>>(&mut self, value: From) -> Result<()> {
        SetterInput::<Receiver>::set_pointer_builder(self.builder.reborrow(), value, false)
    }
    pub fn set_as_capability(&mut self, cap: Box<dyn ClientHook>) {
        self.builder.set_capability(cap)
    }
    pub fn clear(&mut self) {
        self.builder.clear()
    }
    pub fn into_reader(self) -> Reader<'a> {
        Reader { reader: self.builder.into_reader() }
    }
}

impl<'a> FromPointerBuilder<'a> for Builder<'a> {
    fn init_pointer(mut builder: PointerBuilder<'a>, size: u32) -> Builder<'a> {
        builder.clear();
        Builder { builder }
    }
    fn get_from_pointer(builder: PointerBuilder<'a>, default: Option<&'a [Word]>) -> Result<Builder<'a>> {
        Ok(Builder { builder })
    }
}

/// A typed pipeline made from an untyped one (generated `Pipeline` types,
/// and interface clients, whose pipeline is the client itself).
pub trait FromTypelessPipeline {
    fn new(typeless: Pipeline) -> Self;
}

/// A promised pointer: the results of a call not yet returned (the
/// pipeline's hook) and the pointer fields that lead from them to the
/// pointer (its ops), for calls on capabilities the results will hold.
pub struct Pipeline {
    hook: Box<dyn PipelineHook>,
    ops: Vec<PipelineOp>,
}

impl Pipeline {
    pub fn new(hook: Box<dyn PipelineHook>) -> Pipeline {
        Pipeline { hook, ops: Vec::new() }
    }
    /// The same promised pointer.
    pub fn noop(&self) -> Pipeline {
        Pipeline { hook: self.hook.add_ref(), ops: self.ops.clone() }
    }
    /// The promised pointer in the given pointer field of the promised struct.
    pub fn get_pointer_field(&self, pointer_index: u16) -> Pipeline {
        let mut ops = Vec::with_capacity(self.ops.len() + 1);
        ops.extend_from_slice(&self.ops);
        ops.push(PipelineOp::GetPointerField(pointer_index));
        Pipeline { hook: self.hook.add_ref(), ops }
    }
    /// The promised pointer as a capability: calls on it wait for the
    /// results, or travel with them when the call's target is remote.
    pub fn as_cap(&self) -> Box<dyn ClientHook> {
        self.hook.get_pipelined_cap(&self.ops)
    }
}

impl FromTypelessPipeline for Pipeline {
    fn new(typeless: Pipeline) -> Pipeline {
        typeless
    }
}
