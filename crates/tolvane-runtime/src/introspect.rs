//! Run-time type information that generated code provides.

use crate::private::arena::GeneratedCodeArena;
use crate::Word;

/// The type of a value: a base type inside zero or more levels of lists.
#[derive(Copy, Clone)]
pub struct Type {
    base: BaseType,
    list_count: usize,
}

#[derive(Copy, Clone)]
enum BaseType {
    Void,
    Bool,
    Int8,
    Int16,
    Int32,
    Int64,
    UInt8,
    UInt16,
    UInt32,
    UInt64,
    Float32,
    Float64,
    Text,
    Data,
    Struct(RawBrandedStructSchema),
    AnyPointer,
    Capability,
    Enum(RawEnumSchema),
}

#[derive(Copy, Clone)]
pub enum TypeVariant {
    Void,
    Bool,
    Int8,
    Int16,
    Int32,
    Int64,
    UInt8,
    UInt16,
    UInt32,
    UInt64,
    Float32,
    Float64,
    Text,
    Data,
    Struct(RawBrandedStructSchema),
    AnyPointer,
    Capability,
    Enum(RawEnumSchema),
    List(Type),
}

impl Type {
    pub fn list_of(element_type: Type) -> Type {
        Type { base: element_type.base, list_count: element_type.list_count + 1 }
    }
    pub fn which(&self) -> TypeVariant {
        if self.list_count > 0 {
            return TypeVariant::List(Type { base: self.base, list_count: self.list_count - 1 });
        }
        match self.base {
            BaseType::Void => TypeVariant::Void,
            BaseType::Bool => TypeVariant::Bool,
            BaseType::Int8 => TypeVariant::Int8,
            BaseType::Int16 => TypeVariant::Int16,
            BaseType::Int32 => TypeVariant::Int32,
            BaseType::Int64 => TypeVariant::Int64,
            BaseType::UInt8 => TypeVariant::UInt8,
            BaseType::UInt16 => TypeVariant::UInt16,
            BaseType::UInt32 => TypeVariant::UInt32,
            BaseType::UInt64 => TypeVariant::UInt64,
            BaseType::Float32 => TypeVariant::Float32,
            BaseType::Float64 => TypeVariant::Float64,
            BaseType::Text => TypeVariant::Text,
            BaseType::Data => TypeVariant::Data,
            BaseType::Struct(s) => TypeVariant::Struct(s),
            BaseType::AnyPointer => TypeVariant::AnyPointer,
            BaseType::Capability => TypeVariant::Capability,
            BaseType::Enum(e) => TypeVariant::Enum(e),
        }
    }

    /// Whether a value of this type is stored in a pointer (text, data,
    /// lists, structs, capabilities, any pointer) rather than in the data
    /// section.
    pub fn is_pointer_type(&self) -> bool {
        self.list_count > 0
            || matches!(
                self.base,
                BaseType::Text | BaseType::Data | BaseType::Struct(_) | BaseType::AnyPointer | BaseType::Capability
            )
    }
}

impl From<TypeVariant> for Type {
    fn from(tv: TypeVariant) -> Type {
        let base = match tv {
            TypeVariant::Void => BaseType::Void,
            TypeVariant::Bool => BaseType::Bool,
            TypeVariant::Int8 => BaseType::Int8,
            TypeVariant::Int16 => BaseType::Int16,
            TypeVariant::Int32 => BaseType::Int32,
            TypeVariant::Int64 => BaseType::Int64,
            TypeVariant::UInt8 => BaseType::UInt8,
            TypeVariant::UInt16 => BaseType::UInt16,
            TypeVariant::UInt32 => BaseType::UInt32,
            TypeVariant::UInt64 => BaseType::UInt64,
            TypeVariant::Float32 => BaseType::Float32,
            TypeVariant::Float64 => BaseType::Float64,
            TypeVariant::Text => BaseType::Text,
            TypeVariant::Data => BaseType::Data,
            TypeVariant::Struct(s) => BaseType::Struct(s),
            TypeVariant::AnyPointer => BaseType::AnyPointer,
            TypeVariant::Capability => BaseType::Capability,
            TypeVariant::Enum(e) => BaseType::Enum(e),
            TypeVariant::List(t) => return Type::list_of(t),
        };
        Type { base, list_count: 0 }
    }
}

/// A type that knows its run-time type information.
pub trait Introspect {
    fn introspect() -> Type;
}

macro_rules! introspect_primitive {
    ($($t:ty => $v:ident),*) => {$(
        impl Introspect for $t {
            fn introspect() -> Type {
                TypeVariant::$v.into()
            }
        }
    )*};
}

introspect_primitive!(() => Void, bool => Bool, i8 => Int8, i16 => Int16, i32 => Int32, i64 => Int64,
                      u8 => UInt8, u16 => UInt16, u32 => UInt32, u64 => UInt64, f32 => Float32, f64 => Float64);

/// The schema of a struct, with the tables its generated module holds.
#[derive(Copy, Clone)]
pub struct RawStructSchema {
    pub encoded_node: &'static [Word],
    pub nonunion_members: &'static [u16],
    pub members_by_discriminant: &'static [u16],
    pub members_by_name: &'static [u16],
}

impl RawStructSchema {
    pub const fn new(
        arena: &'static GeneratedCodeArena,
        nonunion_members: &'static [u16],
        members_by_discriminant: &'static [u16],
        members_by_name: &'static [u16],
    ) -> RawStructSchema {
        RawStructSchema { encoded_node: arena.words(), nonunion_members, members_by_discriminant, members_by_name }
    }
}

/// A struct's schema together with the brand that gives its fields and
/// annotations their types.
#[derive(Copy, Clone)]
pub struct RawBrandedStructSchema {
    pub generic: &'static RawStructSchema,
    pub field_types: fn(u16) -> Type,
    pub annotation_types: fn(Option<u16>, u32) -> Type,
}

/// The schema of an enum.
#[derive(Copy, Clone)]
pub struct RawEnumSchema {
    pub encoded_node: &'static [Word],
    pub annotation_types: fn(Option<u16>, u32) -> Type,
}

impl RawEnumSchema {
    pub const fn new(arena: &'static GeneratedCodeArena, annotation_types: fn(Option<u16>, u32) -> Type) -> RawEnumSchema {
        RawEnumSchema { encoded_node: arena.words(), annotation_types }
    }
}

/// Called by a generated field-type function for an index it does not know.
pub fn panic_invalid_field_index(index: u16) -> ! {
    panic!("invalid field index {}", index)
}

/// Called by a generated annotation-type function for indices it does not know.
pub fn panic_invalid_annotation_indices(child_index: Option<u16>, index: u32) -> ! {
    panic!("invalid annotation indices ({:?}, {})", child_index, index)
}
