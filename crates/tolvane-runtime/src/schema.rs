//! Schemas of structs and enums at run time, read from the encoded node that
//! each generated module carries (`ENCODED_NODE`), with the field types and
//! annotation types its generated functions give and the member tables of
//! its private module.
//!
//! An encoded node is words compiled into the program; it is read with the
//! same checks as a message, so a damaged node gives an `Error`, not a panic.

use crate::introspect::{RawBrandedStructSchema, RawEnumSchema, Type, TypeVariant};
use crate::private::layout::PointerReader;
use crate::schema_capnp::{annotation, enumerant, field, node, type_};
use crate::{Error, Result, Word};

/// The id of tolvane's `$Rust.name` annotation (`rust.capnp`).
const RUST_NAME_ANNOTATION_ID: u64 = 0xc2fe_4c6d_1001_66d0;

/// The field value of `discriminantValue` for a field outside the union.
pub const NO_DISCRIMINANT: u16 = 0xffff;

/// The node held by the words of a generated `ENCODED_NODE`.
pub(crate) fn read_node(words: &'static [Word]) -> Result<node::Reader<'static>> {
    let root = PointerReader::of_words(words);
    if root.is_null() {
        return Err(Error::failed("the encoded schema node is empty".to_string()));
    }
    Ok(root.get_struct(None)?.into())
}

/// The id of the node held by `words`, or 0 when they hold none.
pub(crate) fn node_id(words: &'static [Word]) -> u64 {
    read_node(words).map_or(0, |n| n.get_id())
}

fn invalid(what: String) -> Error {
    Error::failed(format!("invalid schema: {what}"))
}

/// The schema of a struct (or group), with the brand its generated module
/// was instantiated with.
#[derive(Copy, Clone)]
pub struct StructSchema {
    raw: RawBrandedStructSchema,
}

impl StructSchema {
    pub fn new(raw: RawBrandedStructSchema) -> StructSchema {
        StructSchema { raw }
    }

    pub fn get_raw(&self) -> RawBrandedStructSchema {
        self.raw
    }

    /// The schema node.
    pub fn get_proto(&self) -> Result<node::Reader<'static>> {
        read_node(self.raw.generic.encoded_node)
    }

    /// The node's struct part; an error when the node is not a struct.
    pub fn get_struct_proto(&self) -> Result<node::struct_::Reader<'static>> {
        let proto = self.get_proto()?;
        match proto.which()? {
            node::Which::Struct(s) => Ok(s),
            _ => Err(invalid(format!("node {:#x} is not a struct", proto.get_id()))),
        }
    }

    /// The node's id.
    pub fn get_id(&self) -> Result<u64> {
        Ok(self.get_proto()?.get_id())
    }

    /// Every field, in the order of the schema's field list.
    pub fn get_fields(self) -> Result<FieldList> {
        let fields = self.get_struct_proto()?.get_fields()?;
        let known = self.raw.generic.members_by_name.len();
        if fields.len() as usize != known {
            return Err(invalid(format!(
                "the encoded node of {:#x} has {} fields, its member tables {}",
                self.get_id()?,
                fields.len(),
                known
            )));
        }
        Ok(FieldList { fields, parent: self })
    }

    /// The fields outside the union, in field-list order.
    pub fn get_non_union_fields(self) -> Result<FieldSubset> {
        Ok(FieldSubset { fields: self.get_fields()?, indices: self.raw.generic.nonunion_members })
    }

    /// The union's members, by discriminant.
    pub fn get_union_fields(self) -> Result<FieldSubset> {
        Ok(FieldSubset { fields: self.get_fields()?, indices: self.raw.generic.members_by_discriminant })
    }

    /// The union member with discriminant `discriminant`, if the union has one.
    pub fn get_field_by_discriminant(self, discriminant: u16) -> Result<Option<Field>> {
        let Some(&index) = self.raw.generic.members_by_discriminant.get(discriminant as usize) else {
            return Ok(None);
        };
        let field = self.get_fields()?.get_checked(index)?;
        if field.get_proto().get_discriminant_value() != discriminant {
            return Err(invalid(format!(
                "the member table of {:#x} gives field {} for discriminant {}, whose discriminant is {}",
                self.get_id()?,
                index,
                discriminant,
                field.get_proto().get_discriminant_value()
            )));
        }
        Ok(Some(field))
    }

    /// The field named `name` in the schema, if there is one. The table of
    /// fields sorted by name finds it, unless a `$Rust.name` gave the field
    /// another name to sort by; then the fields are searched one by one.
    pub fn find_field_by_name(self, name: &str) -> Result<Option<Field>> {
        let fields = self.get_fields()?;
        let table = self.raw.generic.members_by_name;
        let (mut low, mut high) = (0, table.len());
        while low < high {
            let middle = low + (high - low) / 2;
            let field = fields.get_checked(table[middle])?;
            match field.sort_name()?.cmp(name.as_bytes()) {
                core::cmp::Ordering::Less => low = middle + 1,
                core::cmp::Ordering::Greater => high = middle,
                core::cmp::Ordering::Equal => {
                    if field.get_proto().get_name()?.as_bytes() == name.as_bytes() {
                        return Ok(Some(field));
                    }
                    break;
                }
            }
        }
        for field in fields.iter() {
            if field.get_proto().get_name()?.as_bytes() == name.as_bytes() {
                return Ok(Some(field));
            }
        }
        Ok(None)
    }

    /// The field named `name`; an error when there is none.
    pub fn get_field_by_name(self, name: &str) -> Result<Field> {
        match self.find_field_by_name(name)? {
            Some(field) => Ok(field),
            None => Err(Error::failed(format!("{} has no field named {:?}", self.display_name(), name))),
        }
    }

    /// The annotations on the struct itself.
    pub fn get_annotations(self) -> Result<AnnotationList> {
        Ok(AnnotationList {
            annotations: self.get_proto()?.get_annotations()?,
            child_index: None,
            types: self.raw.annotation_types,
        })
    }

    /// Checks that the member tables of the generated module agree with the
    /// encoded node: the fields outside the union in list order, the union
    /// members by discriminant, and every field once in the by-name table,
    /// sorted by name.
    pub fn check_member_tables(self) -> Result<()> {
        let fields = self.get_fields()?;
        let raw = self.raw.generic;
        let id = self.get_id()?;
        let mut outside = Vec::new();
        let mut members = Vec::new();
        for field in fields.iter() {
            let discriminant = field.get_proto().get_discriminant_value();
            if discriminant == NO_DISCRIMINANT {
                outside.push(field.index);
            } else {
                members.push((discriminant, field.index));
            }
        }
        members.sort_unstable();
        let by_discriminant: Vec<u16> = members
            .iter()
            .enumerate()
            .map(|(i, &(d, index))| if d as usize == i { index } else { u16::MAX })
            .collect();
        if raw.nonunion_members != outside.as_slice() {
            return Err(invalid(format!(
                "NONUNION_MEMBERS of {id:#x} is {:?}, its encoded node has {:?}",
                raw.nonunion_members, outside
            )));
        }
        if raw.members_by_discriminant != by_discriminant.as_slice() {
            return Err(invalid(format!(
                "MEMBERS_BY_DISCRIMINANT of {id:#x} is {:?}, its encoded node has {:?}",
                raw.members_by_discriminant, by_discriminant
            )));
        }
        let mut seen = vec![false; raw.members_by_name.len()];
        let mut previous: Option<&[u8]> = None;
        for &index in raw.members_by_name {
            let name = fields.get_checked(index)?.sort_name()?;
            let fresh = seen.get_mut(index as usize).map(|s| !core::mem::replace(s, true)).unwrap_or(false);
            if !fresh || previous.map_or(false, |p| p > name) {
                return Err(invalid(format!(
                    "MEMBERS_BY_NAME of {id:#x} is {:?}: not every field once in name order",
                    raw.members_by_name
                )));
            }
            previous = Some(name);
        }
        Ok(())
    }

    /// The node's display name, or its id when that cannot be read.
    pub(crate) fn display_name(&self) -> String {
        match self.get_proto() {
            Ok(proto) => match proto.get_display_name().map(|n| n.to_str().map(str::to_string)) {
                Ok(Ok(name)) => name,
                _ => format!("struct {:#x}", proto.get_id()),
            },
            Err(_) => "a struct whose schema cannot be read".to_string(),
        }
    }
}

impl From<RawBrandedStructSchema> for StructSchema {
    fn from(raw: RawBrandedStructSchema) -> StructSchema {
        StructSchema { raw }
    }
}

/// The fields of a struct, in list order.
#[derive(Copy, Clone)]
pub struct FieldList {
    fields: crate::struct_list::Reader<'static, field::Owned>,
    parent: StructSchema,
}

impl FieldList {
    pub fn len(&self) -> u16 {
        self.fields.len() as u16
    }
    pub fn is_empty(&self) -> bool {
        self.fields.is_empty()
    }
    /// The field at `index`; panics when there is none.
    pub fn get(self, index: u16) -> Field {
        Field { proto: self.fields.get(index as u32), index, parent: self.parent }
    }
    /// The field at `index`; an error when there is none (a member table
    /// naming a field the node does not have).
    pub(crate) fn get_checked(self, index: u16) -> Result<Field> {
        if index as u32 >= self.fields.len() {
            return Err(invalid(format!("a member table names field {}, of {}", index, self.fields.len())));
        }
        Ok(self.get(index))
    }
    pub fn iter(self) -> impl Iterator<Item = Field> {
        (0..self.len()).map(move |i| self.get(i))
    }
}

/// Some fields of a struct, by their indices in its field list.
#[derive(Copy, Clone)]
pub struct FieldSubset {
    fields: FieldList,
    indices: &'static [u16],
}

impl FieldSubset {
    pub fn len(&self) -> u16 {
        self.indices.len() as u16
    }
    pub fn is_empty(&self) -> bool {
        self.indices.is_empty()
    }
    /// The `index`th field of the subset; an error when the member table
    /// names a field the node does not have.
    pub fn get(self, index: u16) -> Result<Field> {
        self.fields.get_checked(self.indices[index as usize])
    }
    pub fn iter(self) -> impl Iterator<Item = Result<Field>> {
        (0..self.len()).map(move |i| self.get(i))
    }
}

/// A field of a struct.
#[derive(Copy, Clone)]
pub struct Field {
    proto: field::Reader<'static>,
    index: u16,
    parent: StructSchema,
}

impl Field {
    pub fn get_proto(self) -> field::Reader<'static> {
        self.proto
    }
    /// The position in the struct's field list.
    pub fn get_index(&self) -> u16 {
        self.index
    }
    pub fn get_containing_struct(&self) -> StructSchema {
        self.parent
    }
    /// The field's type, with the brand of the containing struct applied.
    pub fn get_type(&self) -> Type {
        (self.parent.raw.field_types)(self.index)
    }
    /// The field's type after checking that it agrees with the encoded node
    /// (the kind, and for structs and enums the node; a generic parameter may
    /// be bound to any pointer type).
    pub(crate) fn get_checked_type(&self) -> Result<Type> {
        let ty = self.get_type();
        match self.proto.which()? {
            field::Which::Group(group) => match ty.which() {
                TypeVariant::Struct(s) if crate::schema::node_id(s.generic.encoded_node) == group.get_type_id() => Ok(ty),
                _ => Err(self.disagrees("group")),
            },
            field::Which::Slot(slot) => {
                if type_agrees(ty, slot.get_type()?)? {
                    Ok(ty)
                } else {
                    Err(self.disagrees("slot"))
                }
            }
        }
    }

    fn disagrees(&self, what: &str) -> Error {
        let name = self.proto.get_name().ok().and_then(|n| n.to_str().ok()).unwrap_or("?");
        invalid(format!(
            "the field-type function of {} gives field {} ({}) another type than its encoded {}",
            self.parent.display_name(),
            self.index,
            name,
            what
        ))
    }

    /// The name the generated module sorts the field by: its `$Rust.name`
    /// when it has one, else its name.
    fn sort_name(&self) -> Result<&'static [u8]> {
        let annotations = self.proto.get_annotations()?;
        for i in 0..annotations.len() {
            let annotation = annotations.get(i);
            if annotation.get_id() == RUST_NAME_ANNOTATION_ID {
                if let crate::schema_capnp::value::Which::Text(name) = annotation.get_value()?.which()? {
                    return Ok(name?.as_bytes());
                }
            }
        }
        Ok(self.proto.get_name()?.as_bytes())
    }

    /// The annotations on the field.
    pub fn get_annotations(&self) -> Result<AnnotationList> {
        Ok(AnnotationList {
            annotations: self.proto.get_annotations()?,
            child_index: Some(self.index),
            types: self.parent.raw.annotation_types,
        })
    }
}

/// Whether the run-time type `ty` is the schema type `schema` (or a binding
/// of it, when `schema` is a generic parameter).
fn type_agrees(ty: Type, schema: type_::Reader<'static>) -> Result<bool> {
    Ok(match (ty.which(), schema.which()?) {
        (TypeVariant::Void, type_::Which::Void(())) => true,
        (TypeVariant::Bool, type_::Which::Bool(())) => true,
        (TypeVariant::Int8, type_::Which::Int8(())) => true,
        (TypeVariant::Int16, type_::Which::Int16(())) => true,
        (TypeVariant::Int32, type_::Which::Int32(())) => true,
        (TypeVariant::Int64, type_::Which::Int64(())) => true,
        (TypeVariant::UInt8, type_::Which::Uint8(())) => true,
        (TypeVariant::UInt16, type_::Which::Uint16(())) => true,
        (TypeVariant::UInt32, type_::Which::Uint32(())) => true,
        (TypeVariant::UInt64, type_::Which::Uint64(())) => true,
        (TypeVariant::Float32, type_::Which::Float32(())) => true,
        (TypeVariant::Float64, type_::Which::Float64(())) => true,
        (TypeVariant::Text, type_::Which::Text(())) => true,
        (TypeVariant::Data, type_::Which::Data(())) => true,
        (TypeVariant::List(element), type_::Which::List(list)) => type_agrees(element, list.get_element_type()?)?,
        (TypeVariant::Enum(e), type_::Which::Enum(schema)) => node_id(e.encoded_node) == schema.get_type_id(),
        (TypeVariant::Struct(s), type_::Which::Struct(schema)) => {
            node_id(s.generic.encoded_node) == schema.get_type_id()
        }
        (TypeVariant::Capability, type_::Which::Interface(_)) => true,
        (TypeVariant::AnyPointer, type_::Which::AnyPointer(_)) => true,
        // A parameter bound to a pointer type.
        (_, type_::Which::AnyPointer(pointer)) => {
            ty.is_pointer_type()
                && matches!(
                    pointer.which()?,
                    type_::any_pointer::Which::Parameter(_) | type_::any_pointer::Which::ImplicitMethodParameter(_)
                )
        }
        _ => false,
    })
}

/// The schema of an enum.
#[derive(Copy, Clone)]
pub struct EnumSchema {
    raw: RawEnumSchema,
}

impl EnumSchema {
    pub fn new(raw: RawEnumSchema) -> EnumSchema {
        EnumSchema { raw }
    }

    pub fn get_raw(&self) -> RawEnumSchema {
        self.raw
    }

    pub fn get_proto(&self) -> Result<node::Reader<'static>> {
        read_node(self.raw.encoded_node)
    }

    pub fn get_id(&self) -> Result<u64> {
        Ok(self.get_proto()?.get_id())
    }

    /// The enumerants, in ordinal order.
    pub fn get_enumerants(self) -> Result<EnumerantList> {
        let proto = self.get_proto()?;
        match proto.which()? {
            node::Which::Enum(e) => Ok(EnumerantList { enumerants: e.get_enumerants()?, parent: self }),
            _ => Err(invalid(format!("node {:#x} is not an enum", proto.get_id()))),
        }
    }

    /// The enumerant named `name`, if there is one.
    pub fn find_enumerant_by_name(self, name: &str) -> Result<Option<Enumerant>> {
        for enumerant in self.get_enumerants()?.iter() {
            if enumerant.get_proto().get_name()?.as_bytes() == name.as_bytes() {
                return Ok(Some(enumerant));
            }
        }
        Ok(None)
    }

    /// The annotations on the enum itself.
    pub fn get_annotations(self) -> Result<AnnotationList> {
        Ok(AnnotationList {
            annotations: self.get_proto()?.get_annotations()?,
            child_index: None,
            types: self.raw.annotation_types,
        })
    }
}

impl From<RawEnumSchema> for EnumSchema {
    fn from(raw: RawEnumSchema) -> EnumSchema {
        EnumSchema { raw }
    }
}

/// The enumerants of an enum.
#[derive(Copy, Clone)]
pub struct EnumerantList {
    enumerants: crate::struct_list::Reader<'static, enumerant::Owned>,
    parent: EnumSchema,
}

impl EnumerantList {
    pub fn len(&self) -> u16 {
        self.enumerants.len() as u16
    }
    pub fn is_empty(&self) -> bool {
        self.enumerants.is_empty()
    }
    /// The enumerant of ordinal `ordinal`, if the enum has one.
    pub fn get(self, ordinal: u16) -> Option<Enumerant> {
        if ordinal as u32 >= self.enumerants.len() {
            return None;
        }
        Some(Enumerant { proto: self.enumerants.get(ordinal as u32), ordinal, parent: self.parent })
    }
    pub fn iter(self) -> impl Iterator<Item = Enumerant> {
        (0..self.len()).filter_map(move |i| self.get(i))
    }
}

/// An enumerant of an enum.
#[derive(Copy, Clone)]
pub struct Enumerant {
    proto: enumerant::Reader<'static>,
    ordinal: u16,
    parent: EnumSchema,
}

impl Enumerant {
    pub fn get_proto(self) -> enumerant::Reader<'static> {
        self.proto
    }
    pub fn get_ordinal(&self) -> u16 {
        self.ordinal
    }
    pub fn get_containing_enum(&self) -> EnumSchema {
        self.parent
    }
    /// The annotations on the enumerant.
    pub fn get_annotations(&self) -> Result<AnnotationList> {
        Ok(AnnotationList {
            annotations: self.proto.get_annotations()?,
            child_index: Some(self.ordinal),
            types: self.parent.raw.annotation_types,
        })
    }
}

/// The annotations on a node, a field or an enumerant.
#[derive(Copy, Clone)]
pub struct AnnotationList {
    annotations: crate::struct_list::Reader<'static, annotation::Owned>,
    child_index: Option<u16>,
    types: fn(Option<u16>, u32) -> Type,
}

impl AnnotationList {
    pub fn len(&self) -> u32 {
        self.annotations.len()
    }
    pub fn is_empty(&self) -> bool {
        self.annotations.is_empty()
    }
    /// The annotation at `index`; panics when there is none.
    pub fn get(self, index: u32) -> Annotation {
        Annotation { proto: self.annotations.get(index), ty: (self.types)(self.child_index, index) }
    }
    pub fn iter(self) -> impl Iterator<Item = Annotation> {
        (0..self.len()).map(move |i| self.get(i))
    }
    /// The first annotation whose declaration has the id `id`.
    pub fn find(self, id: u64) -> Option<Annotation> {
        self.iter().find(|a| a.get_id() == id)
    }
}

/// An annotation placed on a declaration: the id of its declaration, its
/// value and the value's type.
#[derive(Copy, Clone)]
pub struct Annotation {
    proto: annotation::Reader<'static>,
    ty: Type,
}

impl Annotation {
    pub fn get_proto(&self) -> annotation::Reader<'static> {
        self.proto
    }
    /// The id of the annotation's declaration.
    pub fn get_id(&self) -> u64 {
        self.proto.get_id()
    }
    /// The type of the annotation's value.
    pub fn get_type(&self) -> Type {
        self.ty
    }
    // The annotation's value: `get_value`, with the dynamic values.
}
