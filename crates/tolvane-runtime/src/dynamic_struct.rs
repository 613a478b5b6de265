//! Structs read and built through their schema: fields by name or by schema
//! field, with the checks the generated accessors make.

pub use crate::dynamic_value::{StructBuilder as Builder, StructReader as Reader};

use crate::dynamic_value::{
    self, build_pointer, check_value, default_bits, default_pointer, init_pointer, read_pointer, set_pointer, struct_size,
    Enum, Stored,
};
use crate::introspect::{Type, TypeVariant};
use crate::private::layout::{StructBuilder, StructReader};
use crate::schema::{Field, StructSchema, NO_DISCRIMINANT};
use crate::schema_capnp::field;
use crate::{any_pointer, Error, Result};

impl<'a> Reader<'a> {
    pub(crate) fn reader(&self) -> StructReader<'a> {
        self.reader
    }

    /// The active member of the union: `None` when the struct has no union,
    /// or when its discriminant is one the schema does not list.
    pub fn which(&self) -> Result<Option<Field>> {
        let node = self.schema.get_struct_proto()?;
        if node.get_discriminant_count() == 0 {
            return Ok(None);
        }
        let discriminant = self.reader.get_data_field::<u16>(node.get_discriminant_offset() as usize);
        self.schema.get_field_by_discriminant(discriminant)
    }

    /// The value of `field`; an error when the field belongs to another
    /// struct or is a union member that is not active.
    pub fn get(self, field: Field) -> Result<dynamic_value::Reader<'a>> {
        check_field_of(&self.schema, &field)?;
        check_active(field, self.which()?)?;
        read_field(self.reader, field)
    }

    /// The value of the field named `name`.
    pub fn get_named(self, name: &str) -> Result<dynamic_value::Reader<'a>> {
        self.get(self.schema.get_field_by_name(name)?)
    }

    /// Whether `field` holds a value: false for a union member that is not
    /// active and for a null pointer; true for any other field.
    pub fn has(&self, field: Field) -> Result<bool> {
        check_field_of(&self.schema, &field)?;
        let proto = field.get_proto();
        if proto.get_discriminant_value() != NO_DISCRIMINANT {
            match self.which()? {
                Some(active) if active.get_index() == field.get_index() => {}
                _ => return Ok(false),
            }
        }
        Ok(match proto.which()? {
            field::Which::Group(_) => true,
            field::Which::Slot(slot) => {
                !field.get_checked_type()?.is_pointer_type()
                    || !self.reader.get_pointer_field(slot.get_offset() as usize).is_null()
            }
        })
    }

    /// Whether the field named `name` holds a value (see `has`).
    pub fn has_named(&self, name: &str) -> Result<bool> {
        self.has(self.schema.get_field_by_name(name)?)
    }
}

fn check_field_of(schema: &StructSchema, field: &Field) -> Result<()> {
    let parent = field.get_containing_struct();
    if parent.get_id()? != schema.get_id()? {
        return Err(Error::failed(format!("{} is not a field of {}", field_name(field), schema.display_name())));
    }
    Ok(())
}

fn check_active(field: Field, active: Option<Field>) -> Result<()> {
    if field.get_proto().get_discriminant_value() == NO_DISCRIMINANT {
        return Ok(());
    }
    match active {
        Some(active) if active.get_index() == field.get_index() => Ok(()),
        _ => Err(Error::failed(format!("the union member {} is not the active one", field_name(&field)))),
    }
}

fn field_name(field: &Field) -> String {
    match field.get_proto().get_name().map(|n| n.to_str().map(str::to_string)) {
        Ok(Ok(name)) => name,
        _ => format!("field {}", field.get_index()),
    }
}

/// The value of a field of `reader` (a union member whether active or not).
pub(crate) fn read_field<'a>(reader: StructReader<'a>, field: Field) -> Result<dynamic_value::Reader<'a>> {
    let ty = field.get_checked_type()?;
    match field.get_proto().which()? {
        field::Which::Group(_) => Ok(group_of(reader, ty)),
        field::Which::Slot(slot) => read_slot(reader, slot, ty),
    }
}

/// The value of a field of `reader` when it holds one (see `Reader::has`;
/// the union's discriminant aside): a group, a data field, a pointer that is
/// not null.
pub(crate) fn read_if_present<'a>(reader: StructReader<'a>, field: Field) -> Result<Option<dynamic_value::Reader<'a>>> {
    let ty = field.get_checked_type()?;
    match field.get_proto().which()? {
        field::Which::Group(_) => Ok(Some(group_of(reader, ty))),
        field::Which::Slot(slot) => {
            if ty.is_pointer_type() && reader.get_pointer_field(slot.get_offset() as usize).is_null() {
                return Ok(None);
            }
            read_slot(reader, slot, ty).map(Some)
        }
    }
}

fn group_of(reader: StructReader<'_>, ty: Type) -> dynamic_value::Reader<'_> {
    let TypeVariant::Struct(group) = ty.which() else { unreachable!("a checked group type is a struct") };
    dynamic_value::Reader::Struct(Reader::new(reader, group.into()))
}

/// The value of a slot of type `ty` (checked against the field).
fn read_slot<'a>(reader: StructReader<'a>, slot: field::slot::Reader<'static>, ty: Type) -> Result<dynamic_value::Reader<'a>> {
    let offset = slot.get_offset() as usize;
    let default = slot.get_default_value()?;
    use dynamic_value::Reader as V;
    Ok(match ty.which() {
        TypeVariant::Void => V::Void,
        TypeVariant::Bool => V::Bool(reader.get_bool_field_mask(offset, default_bits(default)? != 0)),
        TypeVariant::Int8 => V::Int8(reader.get_data_field_mask::<i8>(offset, default_bits(default)? as i8)),
        TypeVariant::Int16 => V::Int16(reader.get_data_field_mask::<i16>(offset, default_bits(default)? as i16)),
        TypeVariant::Int32 => V::Int32(reader.get_data_field_mask::<i32>(offset, default_bits(default)? as i32)),
        TypeVariant::Int64 => V::Int64(reader.get_data_field_mask::<i64>(offset, default_bits(default)? as i64)),
        TypeVariant::UInt8 => V::UInt8(reader.get_data_field_mask::<u8>(offset, default_bits(default)? as u8)),
        TypeVariant::UInt16 => V::UInt16(reader.get_data_field_mask::<u16>(offset, default_bits(default)? as u16)),
        TypeVariant::UInt32 => V::UInt32(reader.get_data_field_mask::<u32>(offset, default_bits(default)? as u32)),
        TypeVariant::UInt64 => V::UInt64(reader.get_data_field_mask::<u64>(offset, default_bits(default)?)),
        TypeVariant::Float32 => V::Float32(reader.get_data_field_mask::<f32>(offset, default_bits(default)? as u32)),
        TypeVariant::Float64 => V::Float64(reader.get_data_field_mask::<f64>(offset, default_bits(default)?)),
        TypeVariant::Enum(e) => {
            V::Enum(Enum::new(reader.get_data_field_mask::<u16>(offset, default_bits(default)? as u16), e.into()))
        }
        _ => {
            let pointer = reader.get_pointer_field(offset);
            if pointer.is_null() {
                if let Some(default) = default_pointer(default)? {
                    return read_pointer(default, ty);
                }
            }
            read_pointer(pointer, ty)?
        }
    })
}

impl<'a> Builder<'a> {
    /// The active member of the union (see `Reader::which`).
    pub fn which(&self) -> Result<Option<Field>> {
        self.reborrow_as_reader().which()
    }

    /// Whether `field` holds a value (see `Reader::has`).
    pub fn has(&self, field: Field) -> Result<bool> {
        self.reborrow_as_reader().has(field)
    }

    pub fn has_named(&self, name: &str) -> Result<bool> {
        self.reborrow_as_reader().has_named(name)
    }

    /// The value of `field`, to build on: a struct, group or list builder,
    /// text or data to write into, or the current value of a data field. A
    /// null pointer with a default gets a copy of the default first, as the
    /// generated getters do.
    pub fn get(self, field: Field) -> Result<dynamic_value::Builder<'a>> {
        check_field_of(&self.schema, &field)?;
        check_active(field, self.which()?)?;
        let ty = field.get_checked_type()?;
        let slot = match field.get_proto().which()? {
            field::Which::Group(_) => {
                let TypeVariant::Struct(group) = ty.which() else { unreachable!("a checked group type is a struct") };
                return Ok(dynamic_value::Builder::Struct(Builder::new(self.builder, group.into())));
            }
            field::Which::Slot(slot) => slot,
        };
        if !ty.is_pointer_type() {
            let value = read_field(self.builder.as_reader(), field)?;
            return Ok(scalar_builder(value));
        }
        let mut pointer = self.builder.get_pointer_field(slot.get_offset() as usize);
        if pointer.is_null() {
            if let Some(default) = default_pointer(slot.get_default_value()?)? {
                pointer.copy_from(default, false)?;
            }
        }
        build_pointer(pointer, ty)
    }

    pub fn get_named(self, name: &str) -> Result<dynamic_value::Builder<'a>> {
        let field = self.schema.get_field_by_name(name)?;
        self.get(field)
    }

    /// Sets `field` to `value` (a deep copy for pointer values), making it the
    /// active union member. The value must be of the field's type: a number
    /// may be of another numeric type when it fits, an enum must be of the
    /// field's enum (or its number), a struct of the field's struct, a list
    /// of the field's element type. A group cannot be set: `init` it.
    pub fn set(&mut self, field: Field, value: dynamic_value::Reader<'_>) -> Result<()> {
        check_field_of(&self.schema, &field)?;
        let ty = field.get_checked_type()?;
        let slot = match field.get_proto().which()? {
            field::Which::Group(_) => {
                return Err(Error::failed(format!("{} is a group: init it, then set its fields", field_name(&field))))
            }
            field::Which::Slot(slot) => slot,
        };
        // Checked before anything is written.
        let stored = check_value(ty, value).map_err(|e| in_field(&field, e))?;
        self.set_discriminant(field)?;
        let offset = slot.get_offset() as usize;
        let mask = if ty.is_pointer_type() { 0 } else { default_bits(slot.get_default_value()?)? };
        match stored {
            Stored::None => {}
            Stored::Bool(v) => self.builder.set_bool_field_mask(offset, v, mask != 0),
            Stored::Bits(bits, width) => {
                let raw = bits ^ mask;
                match width {
                    1 => self.builder.set_data_field::<u8>(offset, raw as u8),
                    2 => self.builder.set_data_field::<u16>(offset, raw as u16),
                    4 => self.builder.set_data_field::<u32>(offset, raw as u32),
                    _ => self.builder.set_data_field::<u64>(offset, raw),
                }
            }
            Stored::Pointer => {
                let pointer = self.builder.reborrow().get_pointer_field(offset);
                set_pointer(pointer, value)?;
            }
        }
        Ok(())
    }

    pub fn set_named(&mut self, name: &str, value: dynamic_value::Reader<'_>) -> Result<()> {
        let field = self.schema.get_field_by_name(name)?;
        self.set(field, value)
    }

    /// A new struct in a struct field, or a group with every field reset,
    /// made the active union member.
    pub fn init(self, field: Field) -> Result<dynamic_value::Builder<'a>> {
        check_field_of(&self.schema, &field)?;
        let ty = field.get_checked_type()?;
        let mut this = self;
        this.set_discriminant(field)?;
        match field.get_proto().which()? {
            field::Which::Group(_) => {
                let TypeVariant::Struct(group) = ty.which() else { unreachable!("a checked group type is a struct") };
                let mut group = Builder::new(this.builder, group.into());
                group.clear_fields()?;
                Ok(dynamic_value::Builder::Struct(group))
            }
            field::Which::Slot(slot) => match ty.which() {
                TypeVariant::Struct(s) => {
                    let size = struct_size(s.into())?;
                    let pointer = this.builder.get_pointer_field(slot.get_offset() as usize);
                    Ok(dynamic_value::Builder::Struct(Builder::new(pointer.init_struct(size), s.into())))
                }
                TypeVariant::AnyPointer => {
                    let mut pointer = this.builder.get_pointer_field(slot.get_offset() as usize);
                    pointer.clear();
                    Ok(dynamic_value::Builder::AnyPointer(any_pointer::Builder::new(pointer)))
                }
                _ => Err(Error::failed(format!(
                    "{} is not a struct or a group: initialise it with a size (initn)",
                    field_name(&field)
                ))),
            },
        }
    }

    pub fn init_named(self, name: &str) -> Result<dynamic_value::Builder<'a>> {
        let field = self.schema.get_field_by_name(name)?;
        self.init(field)
    }

    /// A new list, text or data of `size` elements (bytes) in `field`, made
    /// the active union member.
    pub fn initn(self, field: Field, size: u32) -> Result<dynamic_value::Builder<'a>> {
        check_field_of(&self.schema, &field)?;
        let ty = field.get_checked_type()?;
        let field::Which::Slot(slot) = field.get_proto().which()? else {
            return Err(Error::failed(format!("{} is a group: init it without a size", field_name(&field))));
        };
        let mut this = self;
        this.set_discriminant(field)?;
        let pointer = this.builder.get_pointer_field(slot.get_offset() as usize);
        init_pointer(pointer, ty, size).map_err(|e| in_field(&field, e))
    }

    pub fn initn_named(self, name: &str, size: u32) -> Result<dynamic_value::Builder<'a>> {
        let field = self.schema.get_field_by_name(name)?;
        self.initn(field, size)
    }

    /// Resets `field` to its default: zero bits, a null pointer, a group of
    /// defaults.
    pub fn clear(&mut self, field: Field) -> Result<()> {
        check_field_of(&self.schema, &field)?;
        clear_field(&mut self.builder, field)
    }

    /// Makes `field` the active union member, if it is a member.
    fn set_discriminant(&mut self, field: Field) -> Result<()> {
        let discriminant = field.get_proto().get_discriminant_value();
        if discriminant != NO_DISCRIMINANT {
            let node = self.schema.get_struct_proto()?;
            self.builder.set_data_field::<u16>(node.get_discriminant_offset() as usize, discriminant);
        }
        Ok(())
    }

    /// Resets every field of this struct's schema (for a group: the group's
    /// own fields and the union's discriminant).
    fn clear_fields(&mut self) -> Result<()> {
        let node = self.schema.get_struct_proto()?;
        if node.get_discriminant_count() > 0 {
            self.builder.set_data_field::<u16>(node.get_discriminant_offset() as usize, 0);
        }
        for field in self.schema.get_fields()?.iter() {
            clear_field(&mut self.builder, field)?;
        }
        Ok(())
    }
}

fn in_field(field: &Field, e: Error) -> Error {
    Error { kind: e.kind, extra: format!("{}: {}", field_name(field), e.extra) }
}

fn clear_field(builder: &mut StructBuilder<'_>, field: Field) -> Result<()> {
    let ty = field.get_checked_type()?;
    match field.get_proto().which()? {
        field::Which::Group(_) => {
            let TypeVariant::Struct(group) = ty.which() else { unreachable!("a checked group type is a struct") };
            Builder::new(builder.reborrow(), group.into()).clear_fields()
        }
        field::Which::Slot(slot) => {
            let offset = slot.get_offset() as usize;
            match data_width(ty) {
                Some(0) => {}
                Some(1) if matches!(ty.which(), TypeVariant::Bool) => builder.set_bool_field(offset, false),
                Some(1) => builder.set_data_field::<u8>(offset, 0),
                Some(2) => builder.set_data_field::<u16>(offset, 0),
                Some(4) => builder.set_data_field::<u32>(offset, 0),
                Some(_) => builder.set_data_field::<u64>(offset, 0),
                None => builder.reborrow().get_pointer_field(offset).clear(),
            }
            Ok(())
        }
    }
}

/// The width in bytes of a data field of type `ty` (0 for Void, 1 for Bool,
/// whose bit is handled apart), `None` for a pointer type.
fn data_width(ty: Type) -> Option<usize> {
    Some(match ty.which() {
        TypeVariant::Void => 0,
        TypeVariant::Bool | TypeVariant::Int8 | TypeVariant::UInt8 => 1,
        TypeVariant::Int16 | TypeVariant::UInt16 | TypeVariant::Enum(_) => 2,
        TypeVariant::Int32 | TypeVariant::UInt32 | TypeVariant::Float32 => 4,
        TypeVariant::Int64 | TypeVariant::UInt64 | TypeVariant::Float64 => 8,
        _ => return None,
    })
}

/// A value of a data type as a builder (there is nothing to build on).
fn scalar_builder(value: dynamic_value::Reader<'_>) -> dynamic_value::Builder<'static> {
    use dynamic_value::{Builder as B, Reader as V};
    match value {
        V::Bool(v) => B::Bool(v),
        V::Int8(v) => B::Int8(v),
        V::Int16(v) => B::Int16(v),
        V::Int32(v) => B::Int32(v),
        V::Int64(v) => B::Int64(v),
        V::UInt8(v) => B::UInt8(v),
        V::UInt16(v) => B::UInt16(v),
        V::UInt32(v) => B::UInt32(v),
        V::UInt64(v) => B::UInt64(v),
        V::Float32(v) => B::Float32(v),
        V::Float64(v) => B::Float64(v),
        V::Enum(e) => B::Enum(e),
        _ => B::Void,
    }
}

