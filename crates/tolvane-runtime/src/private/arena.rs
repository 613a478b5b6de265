//! Where the words of a message live: the segments a reader reads (with its
//! traversal limit), the segments a builder grows, and words compiled into
//! the program.
//!
//! Every access to segment memory goes through this module and is checked
//! against the segment's bounds first: no other module touches a raw pointer.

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

/// The bytes of one segment, valid for `'a`: either bytes nothing writes
/// (a received message, words compiled into the program) or a builder's
/// segment, which only this module writes, through raw pointers.
#[derive(Clone, Copy)]
pub(crate) struct Seg<'a> {
    ptr: *const u8,
    len: usize,
    marker: PhantomData<&'a [u8]>,
}

impl<'a> Seg<'a> {
    pub(crate) fn from_bytes(bytes: &'a [u8]) -> Seg<'a> {
        Seg { ptr: bytes.as_ptr(), len: bytes.len() / 8 * 8, marker: PhantomData }
    }

    pub(crate) fn from_words(words: &'a [Word]) -> Seg<'a> {
        Seg { ptr: words.as_ptr() as *const u8, len: words.len() * 8, marker: PhantomData }
    }

    /// Length in whole words.
    pub(crate) fn words(&self) -> usize {
        self.len / 8
    }

    /// The word at `index`, if inside the segment.
    pub(crate) fn word(&self, index: usize) -> Option<u64> {
        let off = index.checked_mul(8)?;
        if off.checked_add(8)? > self.len {
            return None;
        }
        // SAFETY: off..off+8 lies inside the segment, which is valid for 'a.
        let bytes = unsafe { core::ptr::read_unaligned(self.ptr.add(off) as *const [u8; 8]) };
        Some(u64::from_le_bytes(bytes))
    }

    /// `width` bytes (1, 2, 4 or 8) at byte offset `off`, little-endian.
    pub(crate) fn read_le(&self, off: usize, width: usize) -> Option<u64> {
        if width > 8 || off.checked_add(width)? > self.len {
            return None;
        }
        let mut buf = [0u8; 8];
        // SAFETY: off..off+width lies inside the segment; buf holds width bytes.
        unsafe { core::ptr::copy_nonoverlapping(self.ptr.add(off), buf.as_mut_ptr(), width) };
        Some(u64::from_le_bytes(buf))
    }

    /// The bytes off..off+len, if inside the segment.
    pub(crate) fn bytes(&self, off: usize, len: usize) -> Option<&'a [u8]> {
        if off.checked_add(len)? > self.len {
            return None;
        }
        // SAFETY: the range lies inside the segment, valid for 'a.
        Some(unsafe { core::slice::from_raw_parts(self.ptr.add(off), len) })
    }
}

/// The segments of a received message and its traversal budget.
pub(crate) trait ReadArena {
    fn segment(&self, id: u32) -> Option<Seg<'_>>;
    /// Takes `words` from the traversal budget, or fails when it runs out.
    fn charge(&self, words: u64) -> Result<()>;
}

/// A traversal budget in words shared by every reader of one message.
pub(crate) struct ReadLimiter {
    left: Cell<u64>,
}

impl ReadLimiter {
    pub(crate) fn new(limit: Option<usize>) -> ReadLimiter {
        ReadLimiter { left: Cell::new(limit.map_or(u64::MAX, |l| l as u64)) }
    }

    pub(crate) fn charge(&self, words: u64) -> Result<()> {
        let left = self.left.get();
        if words > left {
            self.left.set(0);
            return Err(Error::failed(
                "read limit exceeded: the message is too large or has cyclic or overlapping pointers".to_string(),
            ));
        }
        self.left.set(left - words);
        Ok(())
    }
}

/// Which memory a reader reads.
#[derive(Clone, Copy)]
pub(crate) enum ArenaRef<'a> {
    /// No memory: every pointer is null.
    Null,
    /// One segment of words compiled into the program (a default or a constant).
    Words(&'a [Word]),
    /// A received message.
    Reader(&'a dyn ReadArena),
    /// A message being built.
    Builder(&'a BuilderArena),
}

impl<'a> ArenaRef<'a> {
    pub(crate) fn segment(self, id: u32) -> Result<Seg<'a>> {
        let seg = match self {
            ArenaRef::Null => None,
            ArenaRef::Words(words) => (id == 0).then(|| Seg::from_words(words)),
            ArenaRef::Reader(arena) => arena.segment(id),
            ArenaRef::Builder(arena) => arena.segment(id),
        };
        seg.ok_or_else(|| Error::failed(format!("pointer into segment {id}, which the message does not have")))
    }

    pub(crate) fn charge(self, words: u64) -> Result<()> {
        match self {
            ArenaRef::Reader(arena) => arena.charge(words),
            _ => Ok(()),
        }
    }

    pub(crate) fn is_null(self) -> bool {
        matches!(self, ArenaRef::Null)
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
pub(crate) struct BuilderArena {
    segments: RefCell<Vec<BuildSegment>>,
    next_size: Cell<u32>,
}

impl BuilderArena {
    pub(crate) fn new(first_segment_words: u32) -> BuilderArena {
        let arena = BuilderArena {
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

    fn segment(&self, id: u32) -> Option<Seg<'_>> {
        let segments = self.segments.borrow();
        let s = segments.get(id as usize)?;
        Some(Seg { ptr: s.ptr, len: s.used as usize * 8, marker: PhantomData })
    }

    /// The raw start and used length in bytes of segment `seg`; panics on a
    /// segment the arena does not have (builders only hold positions it gave).
    fn raw(&self, seg: u32, off: usize, len: usize) -> *mut u8 {
        let segments = self.segments.borrow();
        let s = &segments[seg as usize];
        let end = off.checked_add(len).expect("offset overflow");
        assert!(end <= s.used as usize * 8, "write outside the allocated part of segment {seg}");
        // SAFETY: off <= used bytes <= the allocation's size.
        unsafe { s.ptr.add(off) }
    }

    pub(crate) fn read_le(&self, seg: u32, off: usize, width: usize) -> u64 {
        let ptr = self.raw(seg, off, width);
        let mut buf = [0u8; 8];
        // SAFETY: raw checked off..off+width; width <= 8.
        unsafe { core::ptr::copy_nonoverlapping(ptr, buf.as_mut_ptr(), width.min(8)) };
        u64::from_le_bytes(buf)
    }

    pub(crate) fn write_le(&self, seg: u32, off: usize, width: usize, value: u64) {
        let width = width.min(8);
        let ptr = self.raw(seg, off, width);
        let buf = value.to_le_bytes();
        // SAFETY: raw checked off..off+width.
        unsafe { core::ptr::copy_nonoverlapping(buf.as_ptr(), ptr, width) };
    }

    pub(crate) fn word(&self, seg: u32, index: usize) -> u64 {
        self.read_le(seg, index * 8, 8)
    }

    pub(crate) fn set_word(&self, seg: u32, index: usize, value: u64) {
        self.write_le(seg, index * 8, 8, value)
    }

    pub(crate) fn write_bytes(&self, seg: u32, off: usize, bytes: &[u8]) {
        let ptr = self.raw(seg, off, bytes.len());
        // SAFETY: raw checked the range; `bytes` is not segment memory being
        // written (it is borrowed immutably for the call), so a copy is sound
        // even when it lies in another segment of this arena.
        unsafe { core::ptr::copy(bytes.as_ptr(), ptr, bytes.len()) };
    }

    pub(crate) fn zero(&self, seg: u32, off: usize, len: usize) {
        let ptr = self.raw(seg, off, len);
        // SAFETY: raw checked the range.
        unsafe { core::ptr::write_bytes(ptr, 0, len) };
    }

    /// The bytes off..off+len of segment `seg`, to be written through for `'a`.
    /// Callers hand out at most one such slice per object, so slices never alias.
    pub(crate) fn bytes_mut<'a>(&'a self, seg: u32, off: usize, len: usize) -> &'a mut [u8] {
        if len == 0 {
            return &mut [];
        }
        let ptr = self.raw(seg, off, len);
        // SAFETY: raw checked the range; the segment lives as long as the arena.
        unsafe { core::slice::from_raw_parts_mut(ptr, len) }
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
