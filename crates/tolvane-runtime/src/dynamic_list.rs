//! Lists of any element type, read and built through the element's type.

pub use crate::dynamic_value::{ListBuilder as Builder, ListReader as Reader};

use crate::dynamic_value::{self, build_pointer, check_value, element_size, init_pointer, set_pointer, type_name};
use crate::dynamic_value::{Capability, Enum, TextReader};
use crate::introspect::TypeVariant;
use crate::private::layout::PrimitiveElement;
use crate::{any_pointer, Error, Result};

impl<'a> Reader<'a> {
    /// The element at `index`; panics past the end, as a generated list does.
    pub fn get(self, index: u32) -> Result<dynamic_value::Reader<'a>> {
        use dynamic_value::Reader as V;
        let list = &self.reader;
        Ok(match self.element_type.which() {
            TypeVariant::Void => {
                <() as PrimitiveElement>::get(list, index);
                V::Void
            }
            TypeVariant::Bool => V::Bool(PrimitiveElement::get(list, index)),
            TypeVariant::Int8 => V::Int8(PrimitiveElement::get(list, index)),
            TypeVariant::Int16 => V::Int16(PrimitiveElement::get(list, index)),
            TypeVariant::Int32 => V::Int32(PrimitiveElement::get(list, index)),
            TypeVariant::Int64 => V::Int64(PrimitiveElement::get(list, index)),
            TypeVariant::UInt8 => V::UInt8(PrimitiveElement::get(list, index)),
            TypeVariant::UInt16 => V::UInt16(PrimitiveElement::get(list, index)),
            TypeVariant::UInt32 => V::UInt32(PrimitiveElement::get(list, index)),
            TypeVariant::UInt64 => V::UInt64(PrimitiveElement::get(list, index)),
            TypeVariant::Float32 => V::Float32(PrimitiveElement::get(list, index)),
            TypeVariant::Float64 => V::Float64(PrimitiveElement::get(list, index)),
            TypeVariant::Enum(e) => V::Enum(Enum::new(PrimitiveElement::get(list, index), e.into())),
            TypeVariant::Struct(s) => {
                V::Struct(dynamic_value::StructReader::new(list.get_struct_element(index), s.into()))
            }
            TypeVariant::Text => V::Text(TextReader::new(list.get_pointer_element(index).get_text(None)?)),
            TypeVariant::Data => V::Data(list.get_pointer_element(index).get_data(None)?),
            TypeVariant::List(element) => V::List(Reader::new(
                list.get_pointer_element(index).get_list(element_size(element), None)?,
                element,
            )),
            TypeVariant::AnyPointer => V::AnyPointer(any_pointer::Reader::new(list.get_pointer_element(index))),
            TypeVariant::Capability => V::Capability(Capability),
        })
    }

    pub fn iter(self) -> impl Iterator<Item = Result<dynamic_value::Reader<'a>>> {
        (0..self.len()).map(move |i| self.get(i))
    }
}

impl<'a> Builder<'a> {
    /// The element at `index`, to build on (a data element as its value).
    pub fn get(self, index: u32) -> Result<dynamic_value::Builder<'a>> {
        use dynamic_value::Builder as B;
        let element_type = self.element_type;
        Ok(match element_type.which() {
            TypeVariant::Struct(s) => {
                B::Struct(dynamic_value::StructBuilder::new(self.builder.get_struct_element(index), s.into()))
            }
            TypeVariant::Text
            | TypeVariant::Data
            | TypeVariant::List(_)
            | TypeVariant::AnyPointer
            | TypeVariant::Capability => build_pointer(self.builder.get_pointer_element(index), element_type)?,
            _ => {
                let value = Reader { reader: self.builder.into_reader(), element_type }.get(index)?;
                match value {
                    dynamic_value::Reader::Bool(v) => B::Bool(v),
                    dynamic_value::Reader::Int8(v) => B::Int8(v),
                    dynamic_value::Reader::Int16(v) => B::Int16(v),
                    dynamic_value::Reader::Int32(v) => B::Int32(v),
                    dynamic_value::Reader::Int64(v) => B::Int64(v),
                    dynamic_value::Reader::UInt8(v) => B::UInt8(v),
                    dynamic_value::Reader::UInt16(v) => B::UInt16(v),
                    dynamic_value::Reader::UInt32(v) => B::UInt32(v),
                    dynamic_value::Reader::UInt64(v) => B::UInt64(v),
                    dynamic_value::Reader::Float32(v) => B::Float32(v),
                    dynamic_value::Reader::Float64(v) => B::Float64(v),
                    dynamic_value::Reader::Enum(e) => B::Enum(e),
                    _ => B::Void,
                }
            }
        })
    }

    /// Sets the element at `index` to `value` (checked as a field's value
    /// is; a struct element gets the fields that fit the list's element size).
    pub fn set(&mut self, index: u32, value: dynamic_value::Reader<'_>) -> Result<()> {
        use dynamic_value::Reader as V;
        let element_type = self.element_type;
        assert!(index < self.len(), "list index {index} out of bounds (length {})", self.len());
        check_value(element_type, value)?;
        let list = &self.builder;
        match (element_type.which(), value) {
            (TypeVariant::Void, _) => {}
            (TypeVariant::Bool, V::Bool(v)) => PrimitiveElement::set(list, index, v),
            (TypeVariant::Float32, v) => PrimitiveElement::set(list, index, v.as_f64().unwrap_or(0.0) as f32),
            (TypeVariant::Float64, v) => PrimitiveElement::set(list, index, v.as_f64().unwrap_or(0.0)),
            (TypeVariant::Enum(_), V::Enum(e)) => PrimitiveElement::set(list, index, e.get_value()),
            (TypeVariant::Enum(_), V::UInt16(v)) => PrimitiveElement::set(list, index, v),
            (TypeVariant::Int8, v) => PrimitiveElement::set(list, index, v.as_i128().unwrap_or(0) as i8),
            (TypeVariant::Int16, v) => PrimitiveElement::set(list, index, v.as_i128().unwrap_or(0) as i16),
            (TypeVariant::Int32, v) => PrimitiveElement::set(list, index, v.as_i128().unwrap_or(0) as i32),
            (TypeVariant::Int64, v) => PrimitiveElement::set(list, index, v.as_i128().unwrap_or(0) as i64),
            (TypeVariant::UInt8, v) => PrimitiveElement::set(list, index, v.as_i128().unwrap_or(0) as u8),
            (TypeVariant::UInt16, v) => PrimitiveElement::set(list, index, v.as_i128().unwrap_or(0) as u16),
            (TypeVariant::UInt32, v) => PrimitiveElement::set(list, index, v.as_i128().unwrap_or(0) as u32),
            (TypeVariant::UInt64, v) => PrimitiveElement::set(list, index, v.as_i128().unwrap_or(0) as u64),
            (TypeVariant::Struct(_), V::Struct(s)) => {
                let mut element = self.builder.reborrow().get_struct_element(index);
                element.copy_content_from(&s.reader)?;
            }
            (_, value) => set_pointer(self.builder.reborrow().get_pointer_element(index), value)?,
        }
        Ok(())
    }

    /// A new list, text or data of `size` elements (bytes) at `index` of a
    /// list of pointers.
    pub fn init(self, index: u32, size: u32) -> Result<dynamic_value::Builder<'a>> {
        match self.element_type.which() {
            TypeVariant::Text | TypeVariant::Data | TypeVariant::List(_) => {
                init_pointer(self.builder.get_pointer_element(index), self.element_type, size)
            }
            _ => Err(Error::failed(format!(
                "the elements of a list of {} are not initialised with a size",
                type_name(self.element_type)
            ))),
        }
    }
}
