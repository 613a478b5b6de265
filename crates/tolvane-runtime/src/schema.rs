//! Schemas of structs and enums, for dynamic access.

use crate::introspect::{RawBrandedStructSchema, RawEnumSchema};

#[derive(Copy, Clone)]
pub struct StructSchema {
    raw: RawBrandedStructSchema,
}

impl StructSchema {
    pub fn new(raw: RawBrandedStructSchema) -> StructSchema {
        StructSchema { raw }
    }
}

impl From<RawBrandedStructSchema> for StructSchema {
    fn from(raw: RawBrandedStructSchema) -> StructSchema {
        StructSchema { raw }
    }
}

#[derive(Copy, Clone)]
pub struct EnumSchema {
    raw: RawEnumSchema,
}

impl EnumSchema {
    pub fn new(raw: RawEnumSchema) -> EnumSchema {
        EnumSchema { raw }
    }
}

impl From<RawEnumSchema> for EnumSchema {
    fn from(raw: RawEnumSchema) -> EnumSchema {
        EnumSchema { raw }
    }
}
