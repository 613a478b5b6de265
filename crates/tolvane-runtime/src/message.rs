//! Messages: the segments of a message being built or read, and its root.

use crate::private::arena::{ArenaRef, BuilderArena, ReaderArena, SegmentSource};
use crate::private::layout::{CapTable, Caps, PointerBuilder, PointerReader};
use crate::traits::{FromPointerBuilder, FromPointerReader, Owned, SetterInput};
use crate::{Error, Result};

/// Limits that protect a reader from hostile messages.
#[derive(Clone, Copy, Debug)]
pub struct ReaderOptions {
    /// Words a reader may traverse in all, counting every object each time it
    /// is reached; `None` for no limit.
    pub traversal_limit_in_words: Option<usize>,
    /// How deep pointers may nest.
    pub nesting_limit: i32,
}

pub const DEFAULT_READER_OPTIONS: ReaderOptions =
    ReaderOptions { traversal_limit_in_words: Some(8 * 1024 * 1024), nesting_limit: 64 };

impl Default for ReaderOptions {
    fn default() -> ReaderOptions {
        DEFAULT_READER_OPTIONS
    }
}

impl ReaderOptions {
    /// The defaults: 8 Mi words of traversal (64 MiB), nesting up to 64.
    pub fn new() -> ReaderOptions {
        DEFAULT_READER_OPTIONS
    }
    pub fn nesting_limit(&mut self, value: i32) -> &mut ReaderOptions {
        self.nesting_limit = value;
        self
    }
    pub fn traversal_limit_in_words(&mut self, value: Option<usize>) -> &mut ReaderOptions {
        self.traversal_limit_in_words = value;
        self
    }
}

/// The segments of a received message.
pub trait ReaderSegments {
    /// The bytes of segment `id` (a whole number of words), if there is one.
    fn get_segment(&self, id: u32) -> Option<&[u8]>;
    /// The number of segments.
    fn len(&self) -> usize;
    fn is_empty(&self) -> bool {
        self.len() == 0
    }
}

/// Segments held as slices of bytes, for messages already in memory.
pub struct SegmentArray<'a> {
    segments: &'a [&'a [u8]],
}

impl<'a> SegmentArray<'a> {
    pub fn new(segments: &'a [&'a [u8]]) -> SegmentArray<'a> {
        SegmentArray { segments }
    }
}

impl ReaderSegments for SegmentArray<'_> {
    fn get_segment(&self, id: u32) -> Option<&[u8]> {
        self.segments.get(id as usize).copied()
    }
    fn len(&self) -> usize {
        self.segments.len()
    }
}

/// The segments of a message held in one buffer, as `serialize` reads them
/// from a stream.
pub struct OwnedSegments {
    bytes: Vec<u8>,
    /// Byte offset where each segment but the last ends (the last ends with
    /// the bytes).
    ends: Vec<usize>,
}

impl OwnedSegments {
    /// Segments that end at `ends` (ascending, at most `bytes.len()`), the
    /// last at the end of `bytes`.
    pub(crate) fn new(bytes: Vec<u8>, ends: Vec<usize>) -> OwnedSegments {
        OwnedSegments { bytes, ends }
    }
}

impl ReaderSegments for OwnedSegments {
    fn get_segment(&self, id: u32) -> Option<&[u8]> {
        let id = id as usize;
        if id > self.ends.len() {
            return None;
        }
        let start = if id == 0 { 0 } else { self.ends[id - 1] };
        let end = self.ends.get(id).copied().unwrap_or(self.bytes.len());
        self.bytes.get(start..end)
    }
    fn len(&self) -> usize {
        self.ends.len() + 1
    }
}

impl<S: ReaderSegments> SegmentSource for S {
    fn segment_bytes(&self, id: u32) -> Option<&[u8]> {
        self.get_segment(id)
    }
}

/// A message to read, over its segments. Every reader taken from it shares
/// one traversal budget.
pub struct Reader<S = OwnedSegments>
where
    S: ReaderSegments,
{
    arena: ReaderArena<S>,
    nesting_limit: i32,
}

impl<S: ReaderSegments> Reader<S> {
    pub fn new(segments: S, options: ReaderOptions) -> Reader<S> {
        Reader {
            arena: ReaderArena::new(segments, options.traversal_limit_in_words),
            nesting_limit: options.nesting_limit,
        }
    }

    /// The root object, read as `T`.
    pub fn get_root<'a, T: FromPointerReader<'a>>(&'a self) -> Result<T> {
        T::get_from_pointer(&self.root(Caps::None)?, None)
    }

    /// The root pointer, reading capabilities from `caps`.
    pub(crate) fn root<'a>(&'a self, caps: Caps<'a>) -> Result<PointerReader<'a>> {
        match self.arena.segments().get_segment(0) {
            Some(seg) if seg.len() >= 8 => Ok(PointerReader::root(ArenaRef::of_received(&self.arena), caps, self.nesting_limit)),
            _ => Err(Error::failed("the message has no root pointer: its first segment is empty".to_string())),
        }
    }

    pub fn into_segments(self) -> S {
        self.arena.into_segments()
    }
}

/// How a builder sizes its segments.
#[derive(Clone, Copy, Debug)]
pub struct HeapAllocator {
    first_segment_words: u32,
}

/// Words of a builder's first segment unless set otherwise.
pub const SUGGESTED_FIRST_SEGMENT_WORDS: u32 = 1024;

impl Default for HeapAllocator {
    fn default() -> HeapAllocator {
        HeapAllocator::new()
    }
}

impl HeapAllocator {
    pub fn new() -> HeapAllocator {
        HeapAllocator { first_segment_words: SUGGESTED_FIRST_SEGMENT_WORDS }
    }
    /// The size of the first segment, in words; each later segment is as
    /// large as all before it together (or the object that needs it).
    pub fn first_segment_words(mut self, value: u32) -> HeapAllocator {
        self.first_segment_words = value;
        self
    }
}

/// A message being built, in segments that grow as needed.
pub struct Builder {
    arena: BuilderArena,
}

impl Default for Builder {
    fn default() -> Builder {
        Builder::new_default()
    }
}

impl Builder {
    pub fn new(allocator: HeapAllocator) -> Builder {
        Builder { arena: BuilderArena::new(allocator.first_segment_words) }
    }

    pub fn new_default() -> Builder {
        Builder::new(HeapAllocator::new())
    }

    fn root(&mut self) -> PointerBuilder<'_> {
        PointerBuilder::root(&self.arena, Caps::None)
    }

    /// The root pointer, with `caps` as the message's capability table.
    pub(crate) fn root_with_caps<'a>(&'a mut self, caps: &'a mut CapTable) -> PointerBuilder<'a> {
        PointerBuilder::root(&self.arena, Caps::building(caps))
    }

    /// The root pointer to read, with `caps` as the message's capability table.
    pub(crate) fn root_reader_with_caps<'a>(&'a self, caps: &'a CapTable) -> PointerReader<'a> {
        PointerBuilder::root(&self.arena, Caps::Read(caps)).into_reader()
    }

    /// Makes the root a new, empty object of type `T`.
    pub fn init_root<'a, T: FromPointerBuilder<'a>>(&'a mut self) -> T {
        T::init_pointer(self.root(), 0)
    }

    /// The root object, to be built further (a new one when the root is null).
    pub fn get_root<'a, T: FromPointerBuilder<'a>>(&'a mut self) -> Result<T> {
        T::get_from_pointer(self.root(), None)
    }

    /// The root object, read as `T`.
    pub fn get_root_as_reader<'a, T: FromPointerReader<'a>>(&'a self) -> Result<T> {
        let root = PointerBuilder::root(&self.arena, Caps::None).into_reader();
        T::get_from_pointer(&root, None)
    }

    /// Makes the root a deep copy of `value`.
    pub fn set_root<T: Owned>(&mut self, value: impl SetterInput<T>) -> Result<()> {
        SetterInput::set_pointer_builder(self.root(), value, false)
    }

    /// Words the message takes, over all its segments.
    pub fn size_in_words(&self) -> usize {
        self.arena.segment_slices().iter().map(|s| s.len() / 8).sum()
    }

    /// The used part of each segment, in order.
    pub fn get_segments_for_output(&self) -> Vec<&[u8]> {
        self.arena.segment_slices()
    }
}
