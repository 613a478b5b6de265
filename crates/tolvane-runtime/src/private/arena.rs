//! Where the words of a message live: the segments a reader reads (with its
//! traversal limit), the segments a builder grows, and words compiled into
//! the program.
//!
//! Every access to segment memory goes through this module's spans, each
//! checked against the span's bounds first: no other module touches a raw
//! pointer. A reader or builder keeps the spans of its segment and sections
//! at hand, so reading a field is a bounds check and a load.

use core::cell::{Cell, RefCell};
use core::marker::PhantomData;

use crate::{Error, Result, Word};

/// A read-only arena over words compiled into the program.
pub struct GeneratedCodeArena {
    words: &'static [Word],
}

impl GeneratedCodeArena {
    pub const fn new(words: &'static [Word]) -> Self {
        Self { words }
    }
}

impl GeneratedCodeArena {
    pub const fn words(&self) -> &'static [Word] {
        self.words
    }
}

/// A little-endian number of 1, 2, 4 or 8 bytes, as a message stores it.
pub(crate) trait Scalar: Copy {
    const SIZE: usize;
    fn from_le(bytes: [u8; 8]) -> Self;
    fn to_le(self) -> [u8; 8];
}

macro_rules! scalar {
    ($($t:ty),*) => {$(
        impl Scalar for $t {
            const SIZE: usize = core::mem::size_of::<$t>();
            #[inline(always)]
            fn from_le(bytes: [u8; 8]) -> $t {
                let mut own = [0u8; core::mem::size_of::<$t>()];
                own.copy_from_slice(&bytes[..core::mem::size_of::<$t>()]);
                <$t>::from_le_bytes(own)
            }
            #[inline(always)]
            fn to_le(self) -> [u8; 8] {
                let mut bytes = [0u8; 8];
                bytes[..core::mem::size_of::<$t>()].copy_from_slice(&self.to_le_bytes());
                bytes
            }
        }
    )*};
}

scalar!(u8, u16, u32, u64);

/// Bytes of a message, valid for `'a`: a whole segment, or a part of one (a
/// struct's data section). Either bytes nothing writes (a received message,
/// words compiled into the program) or a builder's segment, which builders
/// write through `SpanMut`s of their own while a `Span` reads it; so a span
/// reads through its pointer, one checked access at a time, and gives out a
/// slice only of bytes a reader asks for as a whole (a blob, a data section
/// to copy).
#[derive(Clone, Copy)]
pub(crate) struct Span<'a> {
    ptr: *const u8,
    len: usize,
    marker: PhantomData<&'a [u8]>,
}

impl<'a> Span<'a> {
    /// No bytes: every read misses.
    #[inline]
    pub(crate) fn empty() -> Span<'a> {
        Span { ptr: core::ptr::NonNull::dangling().as_ptr(), len: 0, marker: PhantomData }
    }

    /// The whole words of `bytes` (a segment of a received message).
    #[inline]
    pub(crate) fn of_segment(bytes: &'a [u8]) -> Span<'a> {
        Span { ptr: bytes.as_ptr(), len: bytes.len() / 8 * 8, marker: PhantomData }
    }

    #[inline]
    pub(crate) fn of_words(words: &'a [Word]) -> Span<'a> {
        Span { ptr: words.as_ptr() as *const u8, len: words.len() * 8, marker: PhantomData }
    }

    /// Length in bytes.
    #[inline]
    pub(crate) fn len(self) -> usize {
        self.len
    }

    /// Length in whole words.
    #[inline]
    pub(crate) fn words(self) -> usize {
        self.len / 8
    }

    /// The number at byte `off`, if all of it lies inside the span.
    #[inline]
    pub(crate) fn get<T: Scalar>(self, off: usize) -> Option<T> {
        if off > self.len || self.len - off < T::SIZE {
            return None;
        }
        let mut bytes = [0u8; 8];
        // SAFETY: off..off+SIZE lies inside the span (checked above), whose
        // bytes are valid for 'a; SIZE <= 8 bytes are copied, no reference
        // to segment memory is made.
        unsafe { core::ptr::copy_nonoverlapping(self.ptr.add(off), bytes.as_mut_ptr(), T::SIZE) };
        Some(T::from_le(bytes))
    }

    /// The word at word `index`, if inside the span.
    #[inline]
    pub(crate) fn word(self, index: usize) -> Option<u64> {
        self.get::<u64>(index.checked_mul(8)?)
    }

    /// The bytes off..off+len, if inside the span.
    #[inline]
    pub(crate) fn sub(self, off: usize, len: usize) -> Option<Span<'a>> {
        if off > self.len || self.len - off < len {
            return None;
        }
        // SAFETY: off <= len, so the pointer stays inside (or one past) the span.
        Some(Span { ptr: unsafe { self.ptr.add(off) }, len, marker: PhantomData })
    }

    /// Where this span starts in `outer`, in bytes (a data section in its
    /// segment).
    pub(crate) fn offset_in(self, outer: Span<'_>) -> usize {
        self.ptr as usize - outer.ptr as usize
    }

    /// The span's bytes as a slice.
    #[inline]
    pub(crate) fn bytes(self) -> &'a [u8] {
        // SAFETY: the span's bytes are valid for 'a; ptr is non-null and
        // aligned for u8 even when len is 0.
        unsafe { core::slice::from_raw_parts(self.ptr, self.len) }
    }
}

/// Bytes of a message being built, valid for `'a` and written through: a
/// builder's segment or a part of one. Several spans may cover the same
/// bytes (a struct's builder and the list builder it came from), so a span
/// reads and writes through its pointer, one checked access at a time.
#[derive(Clone, Copy)]
pub(crate) struct SpanMut<'a> {
    ptr: *mut u8,
    len: usize,
    marker: PhantomData<&'a [u8]>,
}

impl<'a> SpanMut<'a> {
    #[inline]
    pub(crate) fn empty() -> SpanMut<'a> {
        SpanMut { ptr: core::ptr::NonNull::dangling().as_ptr(), len: 0, marker: PhantomData }
    }

    #[inline]
    pub(crate) fn len(self) -> usize {
        self.len
    }

    #[inline]
    pub(crate) fn as_span(self) -> Span<'a> {
        Span { ptr: self.ptr, len: self.len, marker: PhantomData }
    }

    #[inline]
    pub(crate) fn get<T: Scalar>(self, off: usize) -> Option<T> {
        self.as_span().get(off)
    }

    /// Stores `value` at byte `off`; gives whether all of it lies inside the
    /// span (nothing is stored otherwise).
    #[inline]
    pub(crate) fn set<T: Scalar>(self, off: usize, value: T) -> bool {
        if off > self.len || self.len - off < T::SIZE {
            return false;
        }
        let bytes = value.to_le();
        // SAFETY: off..off+SIZE lies inside the span (checked above), whose
        // bytes are valid for writes for 'a; no reference to them is made.
        unsafe { core::ptr::copy_nonoverlapping(bytes.as_ptr(), self.ptr.add(off), T::SIZE) };
        true
    }

    #[inline]
    pub(crate) fn sub(self, off: usize, len: usize) -> Option<SpanMut<'a>> {
        if off > self.len || self.len - off < len {
            return None;
        }
        // SAFETY: off <= len, so the pointer stays inside (or one past) the span.
        Some(SpanMut { ptr: unsafe { self.ptr.add(off) }, len, marker: PhantomData })
    }

    /// Copies `bytes` to byte `off`; panics when they do not fit (a builder's
    /// own positions are always inside its segments).
    pub(crate) fn copy_from(self, off: usize, bytes: &[u8]) {
        let to = self.sub(off, bytes.len()).expect("a copy into a builder's segment fits");
        // SAFETY: `to` is inside the span, valid for writes for 'a; `bytes`
        // is borrowed for the call and may be in another part of the same
        // message, so the copy allows overlap.
        unsafe { core::ptr::copy(bytes.as_ptr(), to.ptr, bytes.len()) };
    }

    /// Zeroes len bytes at byte `off`; panics when they do not fit.
    pub(crate) fn zero(self, off: usize, len: usize) {
        let to = self.sub(off, len).expect("zeroed bytes of a builder's segment lie inside it");
        // SAFETY: `to` is inside the span, valid for writes for 'a.
        unsafe { core::ptr::write_bytes(to.ptr, 0, len) };
    }

    /// The span's bytes as a slice to write through. The caller hands out
    /// at most one such slice for the bytes of one object (a text's or
    /// data's builder).
    pub(crate) fn into_slice(self) -> &'a mut [u8] {
        // SAFETY: the bytes are valid for writes for 'a; ptr is non-null
        // and aligned for u8 even when len is 0.
        unsafe { core::slice::from_raw_parts_mut(self.ptr, self.len) }
    }
}

/// Where the segments of a received message come from.
pub(crate) trait SegmentSource {
    /// The bytes of segment `id`, if the message has it.
    fn segment_bytes(&self, id: u32) -> Option<&[u8]>;
}

/// A traversal budget in words shared by every reader of one message.
pub(crate) struct ReadLimiter {
    left: Cell<u64>,
}

impl ReadLimiter {
    pub(crate) fn new(limit: Option<usize>) -> ReadLimiter {
        ReadLimiter { left: Cell::new(limit.map_or(u64::MAX, |l| l as u64)) }
    }

    #[inline(always)]
    pub(crate) fn try_charge(&self, words: u64) -> bool {
        let left = self.left.get();
        if words > left {
            return false;
        }
        self.left.set(left - words);
        true
    }

    #[inline]
    pub(crate) fn charge(&self, words: u64) -> Result<()> {
        let left = self.left.get();
        if words > left {
            return self.exhausted();
        }
        self.left.set(left - words);
        Ok(())
    }

    #[cold]
    #[inline(never)]
    fn exhausted(&self) -> Result<()> {
        self.left.set(0);
        Err(Error::failed("read limit exceeded: the message is too large or has cyclic or overlapping pointers".to_string()))
    }
}

/// What a reader reaches of the arena it reads: the traversal budget, and
/// how to find the arena's segments. It begins every arena (each is
/// `#[repr(C)]` with the header as its first field), so a reader reaches its
/// arena through one thin pointer and charges the budget inline.
#[repr(C)]
pub(crate) struct ArenaHeader {
    limiter: ReadLimiter,
    /// The start and length in bytes of segment `id` of the arena that
    /// begins at the header. Called with a pointer to the header that came
    /// from a reference to the whole arena.
    find: unsafe fn(*const ArenaHeader, u32) -> Option<(*const u8, usize)>,
}

/// The segments of a received message and its traversal budget.
#[repr(C)]
pub(crate) struct ReaderArena<S> {
    header: ArenaHeader,
    segments: S,
}

impl<S: SegmentSource> ReaderArena<S> {
    pub(crate) fn new(segments: S, traversal_limit_in_words: Option<usize>) -> ReaderArena<S> {
        ReaderArena {
            header: ArenaHeader { limiter: ReadLimiter::new(traversal_limit_in_words), find: find_received::<S> },
            segments,
        }
    }

    pub(crate) fn segments(&self) -> &S {
        &self.segments
    }

    pub(crate) fn into_segments(self) -> S {
        self.segments
    }
}

/// # Safety
/// `header` begins a `ReaderArena<S>` and came from a reference to all of it.
unsafe fn find_received<S: SegmentSource>(header: *const ArenaHeader, id: u32) -> Option<(*const u8, usize)> {
    // SAFETY: the header is the first field of a #[repr(C)] ReaderArena<S>,
    // and the pointer carries the reference to the whole arena it came from.
    let arena = unsafe { &*(header as *const ReaderArena<S>) };
    let segment = Span::of_segment(arena.segments.segment_bytes(id)?);
    Some((segment.ptr, segment.len))
}

/// # Safety
/// `header` begins a `BuilderArena` and came from a reference to all of it.
unsafe fn find_built(header: *const ArenaHeader, id: u32) -> Option<(*const u8, usize)> {
    // SAFETY: as for find_received, with the BuilderArena's header.
    let arena = unsafe { &*(header as *const BuilderArena) };
    let segment = arena.segment(id)?;
    Some((segment.ptr, segment.len))
}

/// The arena a reader charges its traversal to and finds other segments in
/// (when a far pointer leads there): a received message's or a builder's;
/// none for memory that is all in one place (words compiled into the
/// program, or nothing).
#[derive(Clone, Copy)]
pub(crate) struct ArenaRef<'a> {
    /// Null, or the header of an arena that lives for 'a, taken from a
    /// reference to the whole arena.
    header: *const ArenaHeader,
    marker: PhantomData<&'a ArenaHeader>,
}

impl<'a> ArenaRef<'a> {
    #[inline]
    pub(crate) fn none() -> ArenaRef<'a> {
        ArenaRef { header: core::ptr::null(), marker: PhantomData }
    }

    #[inline]
    pub(crate) fn of_received<S: SegmentSource>(arena: &'a ReaderArena<S>) -> ArenaRef<'a> {
        ArenaRef { header: arena as *const ReaderArena<S> as *const ArenaHeader, marker: PhantomData }
    }

    #[inline]
    pub(crate) fn of_builder(arena: &'a BuilderArena) -> ArenaRef<'a> {
        ArenaRef { header: arena as *const BuilderArena as *const ArenaHeader, marker: PhantomData }
    }

    /// Segment `id`, or an error naming it when the message has none.
    pub(crate) fn segment(self, id: u32) -> Result<Span<'a>> {
        // SAFETY: a non-null header begins an arena that lives for 'a, and
        // its `find` gives a segment of it, valid as long as the arena.
        let found = unsafe { self.header.as_ref().and_then(|h| (h.find)(self.header, id)) };
        match found {
            Some((ptr, len)) => Ok(Span { ptr, len, marker: PhantomData }),
            None => Err(Error::failed(format!("pointer into segment {id}, which the message does not have"))),
        }
    }

    /// Takes `words` from the traversal budget if it holds them; gives
    /// whether it did (`charge` then says why not).
    #[inline(always)]
    pub(crate) fn try_charge(self, words: u64) -> bool {
        // SAFETY: a non-null header begins an arena that lives for 'a.
        match unsafe { self.header.as_ref() } {
            Some(header) => header.limiter.try_charge(words),
            None => true,
        }
    }

    /// Takes `words` from the traversal budget, or fails when it runs out.
    #[inline]
    pub(crate) fn charge(self, words: u64) -> Result<()> {
        // SAFETY: a non-null header begins an arena that lives for 'a.
        match unsafe { self.header.as_ref() } {
            Some(header) => header.limiter.charge(words),
            None => Ok(()),
        }
    }
}

/// The largest segment a builder makes, in words: far pointers address a
/// landing pad with 29 bits.
const MAX_SEGMENT_WORDS: u32 = (1 << 29) - 1;

struct BuildSegment {
    ptr: *mut u8,
    capacity: u32,
    used: u32,
}

/// The growing segments of a message being built. A segment never moves or
/// shrinks once allocated; a new one is added when an object does not fit.
/// Readers of a builder's own segments are trusted: its budget is unlimited.
#[repr(C)]
pub(crate) struct BuilderArena {
    header: ArenaHeader,
    segments: RefCell<Vec<BuildSegment>>,
    next_size: Cell<u32>,
}

impl BuilderArena {
    pub(crate) fn new(first_segment_words: u32) -> BuilderArena {
        let arena = BuilderArena {
            header: ArenaHeader { limiter: ReadLimiter::new(None), find: find_built },
            segments: RefCell::new(Vec::new()),
            next_size: Cell::new(first_segment_words.clamp(1, MAX_SEGMENT_WORDS)),
        };
        // Word 0 of segment 0 is the root pointer.
        arena.allocate(1);
        arena
    }

    fn new_segment(&self, minimum: u32) -> u32 {
        let size = self.next_size.get().max(minimum);
        assert!(size <= MAX_SEGMENT_WORDS, "an object of {minimum} words does not fit in a segment");
        let layout = std::alloc::Layout::from_size_align(size as usize * 8, 8).expect("segment layout");
        // SAFETY: the layout has a non-zero size.
        let ptr = unsafe { std::alloc::alloc_zeroed(layout) };
        if ptr.is_null() {
            std::alloc::handle_alloc_error(layout);
        }
        let mut segments = self.segments.borrow_mut();
        segments.push(BuildSegment { ptr, capacity: size, used: 0 });
        // Each new segment is as large as the message so far, so the count of
        // segments grows with the logarithm of the message's size.
        let total: u64 = segments.iter().map(|s| s.capacity as u64).sum();
        self.next_size.set(total.min(MAX_SEGMENT_WORDS as u64) as u32);
        (segments.len() - 1) as u32
    }

    /// `words` zeroed words in segment `seg`, if it has room.
    pub(crate) fn allocate_in(&self, seg: u32, words: u32) -> Option<u32> {
        let mut segments = self.segments.borrow_mut();
        let s = segments.get_mut(seg as usize)?;
        if s.capacity - s.used < words {
            return None;
        }
        let at = s.used;
        s.used += words;
        Some(at)
    }

    /// `words` zeroed words in the last segment, or in a new one.
    pub(crate) fn allocate(&self, words: u32) -> (u32, u32) {
        let last = self.segments.borrow().len().checked_sub(1);
        if let Some(last) = last {
            if let Some(at) = self.allocate_in(last as u32, words) {
                return (last as u32, at);
            }
        }
        let seg = self.new_segment(words);
        let at = self.allocate_in(seg, words).expect("a new segment holds what it was made for");
        (seg, at)
    }

    /// Segment `id` as readers see it: all of its room, the part not yet
    /// allocated being zeros.
    pub(crate) fn segment(&self, id: u32) -> Option<Span<'_>> {
        self.segment_mut(id).map(SpanMut::as_span)
    }

    /// The id of the segment `seg` spans, which a reader of this arena's
    /// memory found; panics on a span of other memory.
    pub(crate) fn id_of(&self, seg: Span<'_>) -> u32 {
        let segments = self.segments.borrow();
        let id = segments.iter().position(|s| s.ptr as *const u8 == seg.ptr);
        id.expect("a reader of a builder's memory spans one of its segments") as u32
    }

    /// Segment `id`, all of its room, to be written through.
    #[inline]
    pub(crate) fn segment_mut(&self, id: u32) -> Option<SpanMut<'_>> {
        let segments = self.segments.borrow();
        let s = segments.get(id as usize)?;
        // The allocation lives, unmoved, as long as the arena.
        Some(SpanMut { ptr: s.ptr, len: s.capacity as usize * 8, marker: PhantomData })
    }

    /// Segment `id` of the builder's own positions; panics on a segment the
    /// arena does not have (builders only hold positions it gave).
    fn own(&self, id: u32) -> SpanMut<'_> {
        self.segment_mut(id).unwrap_or_else(|| panic!("a builder's segment {id} is not in its arena"))
    }

    pub(crate) fn word(&self, seg: u32, index: usize) -> u64 {
        self.own(seg).get::<u64>(index * 8).expect("a builder's pointer lies inside its segment")
    }

    pub(crate) fn set_word(&self, seg: u32, index: usize, value: u64) {
        assert!(self.own(seg).set::<u64>(index * 8, value), "a builder's pointer lies inside its segment");
    }

    pub(crate) fn write_bytes(&self, seg: u32, off: usize, bytes: &[u8]) {
        self.own(seg).copy_from(off, bytes)
    }

    pub(crate) fn zero(&self, seg: u32, off: usize, len: usize) {
        self.own(seg).zero(off, len)
    }

    /// The bytes off..off+len of segment `seg`, to be written through for `'a`.
    /// Callers hand out at most one such slice per object, so slices never alias.
    pub(crate) fn bytes_mut<'a>(&'a self, seg: u32, off: usize, len: usize) -> &'a mut [u8] {
        self.own(seg).sub(off, len).expect("a blob lies inside its segment").into_slice()
    }

    pub(crate) fn segment_count(&self) -> usize {
        self.segments.borrow().len()
    }

    /// The used bytes of every segment, for writing the message out.
    pub(crate) fn segment_slices(&self) -> Vec<&[u8]> {
        let segments = self.segments.borrow();
        segments
            .iter()
            .map(|s| {
                // SAFETY: the used bytes are initialised (zeroed at
                // allocation) and live as long as the arena; `&self` is only
                // reachable while no builder of this message is writing.
                unsafe { core::slice::from_raw_parts(s.ptr as *const u8, s.used as usize * 8) }
            })
            .collect()
    }
}

// SAFETY: the arena owns its segments outright; the raw pointers are not
// shared with anything outside it, so it may move to another thread.
unsafe impl Send for BuilderArena {}

impl Drop for BuilderArena {
    fn drop(&mut self) {
        for s in self.segments.get_mut().drain(..) {
            let layout = std::alloc::Layout::from_size_align(s.capacity as usize * 8, 8).expect("segment layout");
            // SAFETY: allocated in new_segment with this layout.
            unsafe { std::alloc::dealloc(s.ptr, layout) };
        }
    }
}

#[cfg(test)]
mod tests {
    use super::{ArenaRef, BuilderArena, ReaderArena, SegmentSource, Span, SpanMut};

    /// 16 bytes 0, 1, 2, ... 15 as words, so every read shows where it read.
    fn counting() -> [crate::Word; 2] {
        [crate::word(0, 1, 2, 3, 4, 5, 6, 7), crate::word(8, 9, 10, 11, 12, 13, 14, 15)]
    }

    #[test]
    fn reads_inside_a_span_and_misses_outside() {
        let words = counting();
        let span = Span::of_words(&words);
        // (offset, what a read of 1, 2, 4 and 8 bytes there gives)
        let cases: [(usize, [Option<u64>; 4]); 7] = [
            (0, [Some(0), Some(0x0100), Some(0x0302_0100), Some(0x0706_0504_0302_0100)]),
            (8, [Some(8), Some(0x0908), Some(0x0b0a_0908), Some(0x0f0e_0d0c_0b0a_0908)]),
            (9, [Some(9), Some(0x0a09), Some(0x0c0b_0a09), None]),
            (12, [Some(12), Some(0x0d0c), Some(0x0f0e_0d0c), None]),
            (15, [Some(15), None, None, None]),
            (16, [None, None, None, None]),
            (usize::MAX, [None, None, None, None]),
        ];
        for (off, expected) in cases {
            let found = [
                span.get::<u8>(off).map(u64::from),
                span.get::<u16>(off).map(u64::from),
                span.get::<u32>(off).map(u64::from),
                span.get::<u64>(off),
            ];
            assert_eq!(found, expected, "reads at byte {off}");
        }
        assert_eq!(span.word(1), Some(0x0f0e_0d0c_0b0a_0908));
        assert_eq!(span.word(2), None);
        assert_eq!(span.word(usize::MAX / 4), None);
        assert_eq!(Span::empty().get::<u8>(0), None);
        assert_eq!(Span::of_segment(&[1, 2, 3, 4, 5, 6, 7]).get::<u8>(0), None, "a partial word is not part of a segment");
    }

    #[test]
    fn parts_of_a_span_stay_inside_it() {
        let words = counting();
        let span = Span::of_words(&words);
        // (offset, length, whether the part lies inside)
        let cases = [(0, 16, true), (16, 0, true), (3, 13, true), (3, 14, false), (17, 0, false), (usize::MAX, 1, false), (1, usize::MAX, false)];
        for (off, len, inside) in cases {
            assert_eq!(span.sub(off, len).is_some(), inside, "{len} bytes at {off}");
        }
        let part = span.sub(3, 5).unwrap();
        assert_eq!(part.bytes(), &[3, 4, 5, 6, 7]);
        assert_eq!(part.get::<u8>(4), Some(7));
        assert_eq!(part.get::<u8>(5), None, "the byte after a part is not read through it");
        assert_eq!(part.offset_in(span), 3);
    }

    #[test]
    fn writes_land_inside_a_span_or_nowhere() {
        let mut bytes = [0u8; 16];
        let all = SpanMut { ptr: bytes.as_mut_ptr(), len: bytes.len(), marker: core::marker::PhantomData };
        let part = all.sub(4, 8).unwrap();
        assert!(part.set::<u32>(4, 0x0403_0201));
        assert!(!part.set::<u32>(5, u32::MAX), "a write past the part's end");
        assert!(!part.set::<u64>(1, u64::MAX), "a write that starts inside and ends outside");
        assert!(!part.set::<u8>(usize::MAX, 0xff));
        assert!(part.set::<u8>(0, 0xaa));
        assert_eq!(all.as_span().bytes(), &[0, 0, 0, 0, 0xaa, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0]);
        part.zero(0, 8);
        part.copy_from(6, &[7, 8]);
        assert_eq!(all.as_span().bytes(), &[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 8, 0, 0, 0, 0]);
        assert!(!SpanMut::empty().set::<u8>(0, 1));
    }

    /// Segments as separate buffers; the second holds a partial word.
    struct Buffers(Vec<Vec<u8>>);

    impl SegmentSource for Buffers {
        fn segment_bytes(&self, id: u32) -> Option<&[u8]> {
            self.0.get(id as usize).map(Vec::as_slice)
        }
    }

    #[test]
    fn an_arena_header_finds_segments_and_charges_the_budget() {
        let received = ReaderArena::new(Buffers(vec![vec![1; 16], vec![2; 12], vec![]]), Some(5));
        let arena = ArenaRef::of_received(&received);
        // (segment, its length as read, first byte)
        for (id, len, first) in [(0, 16, Some(1u8)), (1, 8, Some(2)), (2, 0, None)] {
            let segment = arena.segment(id).unwrap_or_else(|e| panic!("segment {id}: {e}"));
            assert_eq!((segment.len(), segment.get::<u8>(0)), (len, first), "segment {id}");
        }
        assert!(arena.segment(3).is_err() && arena.segment(u32::MAX).is_err());
        assert!(arena.try_charge(2) && arena.charge(3).is_ok(), "the budget holds 5 words");
        assert!(!arena.try_charge(1), "a charge past the budget is refused and takes nothing");
        assert!(arena.charge(1).is_err());
        assert!(arena.charge(0).is_ok());

        let built = BuilderArena::new(2);
        let (far_seg, _) = built.allocate(5);
        assert_eq!(far_seg, 1, "a second segment for what the first cannot hold");
        let arena = ArenaRef::of_builder(&built);
        for id in [0, 1] {
            let segment = arena.segment(id).unwrap();
            assert_eq!(built.id_of(segment), id);
        }
        assert_eq!(arena.segment(0).unwrap().len(), 16, "a builder's segment reads as all its room");
        assert!(arena.segment(2).is_err());
        assert!(arena.charge(u64::MAX / 2).is_ok(), "a builder's own memory is not charged");
        assert!(ArenaRef::none().segment(0).is_err() && ArenaRef::none().try_charge(u64::MAX));
    }
}
