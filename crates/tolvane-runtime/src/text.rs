//! Text: UTF-8 bytes followed by a NUL on the wire.

use crate::introspect;
use crate::private::layout::{Blob, PointerBuilder, PointerReader};
use crate::traits::{FromPointerBuilder, FromPointerReader, SetterInput};
use crate::{Result, Word};

#[derive(Copy, Clone)]
pub struct Owned(());

impl introspect::Introspect for Owned {
    fn introspect() -> introspect::Type {
        introspect::TypeVariant::Text.into()
    }
}

impl crate::traits::Owned for Owned {
    type Reader<'a> = Reader<'a>;
    type Builder<'a> = Builder<'a>;
}

// Generic structs and interfaces pipeline on their parameters whatever they
// are bound to; a pipelined text holds no capability to call.
impl crate::traits::Pipelined for Owned {
    type Pipeline = crate::any_pointer::Pipeline;
}

/// Text as read from a message; its bytes need not be valid UTF-8.
#[derive(Copy, Clone, PartialEq, Eq)]
pub struct Reader<'a>(pub &'a [u8]);

impl<'a> Reader<'a> {
    pub fn len(&self) -> usize {
        self.0.len()
    }
    pub fn is_empty(&self) -> bool {
        self.0.is_empty()
    }
    pub fn as_bytes(self) -> &'a [u8] {
        self.0
    }
    pub fn to_str(self) -> core::result::Result<&'a str, core::str::Utf8Error> {
        core::str::from_utf8(self.0)
    }
    pub fn to_string(self) -> core::result::Result<String, core::str::Utf8Error> {
        Ok(self.to_str()?.to_string())
    }
}

impl<'a> From<&'a str> for Reader<'a> {
    fn from(value: &'a str) -> Self {
        Self(value.as_bytes())
    }
}

impl<'a> FromPointerReader<'a> for Reader<'a> {
    fn get_from_pointer(reader: &PointerReader<'a>, default: Option<&'a [Word]>) -> Result<Reader<'a>> {
        reader.get_text(default)
    }
}

impl<'a> SetterInput<Owned> for Reader<'a> {
    fn set_pointer_builder(mut pointer: PointerBuilder<'_>, value: Reader<'a>, _canonicalize: bool) -> Result<()> {
        pointer.set_text(value);
        Ok(())
    }
}

impl<'a> SetterInput<Owned> for &'a str {
    fn set_pointer_builder(mut pointer: PointerBuilder<'_>, value: &'a str, _canonicalize: bool) -> Result<()> {
        pointer.set_text(value.into());
        Ok(())
    }
}

/// Text being built in a message.
pub struct Builder<'a> {
    bytes: &'a mut [u8],
    pos: usize,
}

impl<'a> Builder<'a> {
    /// Text over `bytes` (the text's room, without its NUL), of which the
    /// first `pos` are written.
    pub(crate) fn new(bytes: &'a mut [u8], pos: usize) -> Builder<'a> {
        Builder { bytes, pos }
    }
    pub fn reborrow(&mut self) -> Builder<'_> {
        Builder { bytes: &mut self.bytes[..], pos: self.pos }
    }
    pub fn into_reader(self) -> Reader<'a> {
        Reader(self.bytes)
    }
    /// Appends `string` after what was written; panics when the text's room,
    /// fixed when it was initialised, is too small.
    pub fn push_str(&mut self, string: &str) {
        let end = self.pos + string.len();
        assert!(end <= self.bytes.len(), "text of {} bytes has no room for {} more", self.bytes.len(), string.len());
        self.bytes[self.pos..end].copy_from_slice(string.as_bytes());
        self.pos = end;
    }
    pub fn clear(&mut self) {
        self.bytes.fill(0);
        self.pos = 0;
    }
}

impl<'a> FromPointerBuilder<'a> for Builder<'a> {
    fn init_pointer(builder: PointerBuilder<'a>, size: u32) -> Builder<'a> {
        builder.init_text(size)
    }
    fn get_from_pointer(builder: PointerBuilder<'a>, default: Option<&'a [Word]>) -> Result<Builder<'a>> {
        builder.get_text(default)
    }
}

impl<'a> PointerReader<'a> {
    /// The text this pointer holds, else `default`, else empty text.
    pub fn get_text(&self, default: Option<&'a [Word]>) -> Result<Reader<'a>> {
        self.get_blob(Blob::Text, default).map(Reader)
    }
}

impl<'a> PointerBuilder<'a> {
    /// The text this pointer holds (a copy of `default` when null), to be
    /// written over in place.
    pub fn get_text(self, default: Option<&'a [Word]>) -> Result<Builder<'a>> {
        let bytes = self.get_blob(Blob::Text, default)?;
        let len = bytes.len();
        Ok(Builder::new(bytes, len))
    }
    /// New text with room for `size` bytes, to be filled by `push_str`.
    pub fn init_text(self, size: u32) -> Builder<'a> {
        Builder::new(self.init_blob(Blob::Text, size), 0)
    }
    pub fn set_text(&mut self, value: Reader<'_>) {
        self.set_blob(Blob::Text, value.as_bytes())
    }
}
