//! The Cap'n Proto runtime that tolvane's generated modules run against.
//!
//! Every item here has the path, signature, lifetimes, generic parameters,
//! trait bounds and const-ness that generated modules rely on, so that
//! `cargo check` on generated code proves it type-checks. The data layer
//! works: messages are built, written, read and checked (see `message`,
//! `serialize` and `private::layout`). Schemas are read at run time from
//! the encoded nodes of generated modules (`schema`, `introspect`), values
//! through them (`dynamic_value`, `dynamic_struct`, `dynamic_list`), and
//! `{:?}` of a generated reader prints its message in the text format.
//! Const fns only store their arguments, so that generated statics evaluate.

#![allow(dead_code, unused_variables)]

// Generated modules inside the crate name it as everyone else does.
extern crate self as capnp;

pub mod any_pointer;
pub mod capability;
pub mod capability_list;
pub mod constant;
pub mod data;
pub mod data_list;
pub mod dynamic_list;
pub mod dynamic_struct;
pub mod dynamic_value;
pub mod enum_list;
pub mod event_loop;
mod hooks;
pub mod introspect;
pub mod list_list;
pub mod message;
pub mod primitive_list;
#[cfg(feature = "rpc")]
pub mod rpc;
pub mod private;
pub mod schema;
/// The module tolvane generates from the schema of schemas,
/// `capnp/schema.capnp`: the nodes that encoded schemas hold.
#[allow(clippy::all, unused_parens)]
pub mod schema_capnp;
pub mod serialize;
pub mod struct_list;
pub mod text;
mod text_format;
pub mod text_list;
pub mod traits;

/// Eight bytes of a message, aligned to eight.
#[derive(Clone, Copy, PartialEq, Eq)]
#[repr(C, align(8))]
pub struct Word {
    raw_content: [u8; 8],
}

/// A word from its bytes in wire order; usable in statics.
#[allow(clippy::too_many_arguments)]
pub const fn word(b0: u8, b1: u8, b2: u8, b3: u8, b4: u8, b5: u8, b6: u8, b7: u8) -> Word {
    Word { raw_content: [b0, b1, b2, b3, b4, b5, b6, b7] }
}

impl Word {
    pub fn words_to_bytes(words: &[Word]) -> &[u8] {
        // SAFETY: a Word is eight plain bytes with no padding.
        unsafe { core::slice::from_raw_parts(words.as_ptr() as *const u8, words.len() * 8) }
    }
}

/// Size of a message or of a part of one.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub struct MessageSize {
    pub word_count: u64,
    pub cap_count: u32,
}

/// A discriminant or enumerant number the schema does not list.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub struct NotInSchema(pub u16);

impl core::fmt::Display for NotInSchema {
    fn fmt(&self, f: &mut core::fmt::Formatter<'_>) -> core::result::Result<(), core::fmt::Error> {
        write!(f, "Enum value or union discriminant {} was not present in the schema.", self.0)
    }
}

impl std::error::Error for NotInSchema {}

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum ErrorKind {
    Failed,
    Overloaded,
    Disconnected,
    Unimplemented,
}

/// The error value of every fallible runtime operation.
#[derive(Clone, Debug)]
pub struct Error {
    pub kind: ErrorKind,
    pub extra: String,
}

impl Error {
    pub fn failed(description: String) -> Self {
        Self { kind: ErrorKind::Failed, extra: description }
    }
    pub fn overloaded(description: String) -> Self {
        Self { kind: ErrorKind::Overloaded, extra: description }
    }
    pub fn disconnected(description: String) -> Self {
        Self { kind: ErrorKind::Disconnected, extra: description }
    }
    pub fn unimplemented(description: String) -> Self {
        Self { kind: ErrorKind::Unimplemented, extra: description }
    }
}

impl core::fmt::Display for Error {
    fn fmt(&self, f: &mut core::fmt::Formatter<'_>) -> core::result::Result<(), core::fmt::Error> {
        write!(f, "{:?}: {}", self.kind, self.extra)
    }
}

impl std::error::Error for Error {}

impl From<NotInSchema> for Error {
    fn from(e: NotInSchema) -> Self {
        Self::failed(e.to_string())
    }
}

impl From<core::str::Utf8Error> for Error {
    fn from(e: core::str::Utf8Error) -> Self {
        Self::failed(e.to_string())
    }
}

impl From<std::io::Error> for Error {
    fn from(e: std::io::Error) -> Self {
        if e.kind() == std::io::ErrorKind::UnexpectedEof {
            Self::disconnected("premature end of stream: the message is truncated".to_string())
        } else {
            Self::failed(format!("reading or writing a message: {e}"))
        }
    }
}

pub type Result<T> = core::result::Result<T, Error>;
