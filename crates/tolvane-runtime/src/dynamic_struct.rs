//! Structs read and built through their schema.

use crate::private::layout::{StructBuilder, StructReader};
use crate::schema::StructSchema;

#[derive(Clone, Copy)]
pub struct Reader<'a> {
    reader: StructReader<'a>,
    schema: StructSchema,
}

impl<'a> Reader<'a> {
    pub fn new(reader: StructReader<'a>, schema: StructSchema) -> Reader<'a> {
        Reader { reader, schema }
    }
    pub fn get_schema(&self) -> StructSchema {
        self.schema
    }
}

impl core::fmt::Debug for Reader<'_> {
    fn fmt(&self, f: &mut core::fmt::Formatter<'_>) -> core::result::Result<(), core::fmt::Error> {
        unimplemented!()
    }
}

pub struct Builder<'a> {
    builder: StructBuilder<'a>,
    schema: StructSchema,
}

impl<'a> Builder<'a> {
    pub fn new(builder: StructBuilder<'a>, schema: StructSchema) -> Builder<'a> {
        Builder { builder, schema }
    }
    pub fn into_reader(self) -> Reader<'a> {
        Reader { reader: self.builder.into_reader(), schema: self.schema }
    }
}
