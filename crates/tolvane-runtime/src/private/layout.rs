//! Wire-level readers and builders that generated accessors call.
//!
//! A reader carries what it reads at hand: the span of its segment, the span
//! of its data section (its pointers follow it), the arena (to charge the
//! traversal budget and to find other segments when a far pointer leads
//! there), its cap table and the nesting limit left. Reading a field is a
//! bounds check and a load. Following a pointer checks, once, that the
//! target lies inside its segment, that the message's traversal budget
//! covers it and that the nesting limit is not reached. A malformed message
//! gives an `Error`, never a panic. A builder carries the same spans of a
//! `BuilderArena`'s segment, which allocates objects and adds segments as
//! they fill.
//!
//! Readers are copied by value through generated code many times over, so
//! their fields are whole words: a field written in parts and copied whole
//! stalls the processor (a store cannot be forwarded to a wider load).

use core::cell::Cell;

use crate::hooks::ClientHook;
use crate::private::arena::{ArenaRef, BuilderArena, Scalar, Span, SpanMut};
use crate::{Error, MessageSize, Result, Word};

/// Capabilities a message refers to, by index: a capability pointer holds
/// an index into its message's table. An entry is `None` once the pointer
/// that held it is cleared or overwritten.
pub type CapTable = Vec<Option<Box<dyn ClientHook>>>;

#[derive(Clone, Copy)]
pub enum CapTableReader<'a> {
    Plain(&'a CapTable),
}

pub enum CapTableBuilder<'a> {
    Plain(&'a mut CapTable),
}

impl<'a> From<CapTableReader<'a>> for Caps<'a> {
    fn from(table: CapTableReader<'a>) -> Caps<'a> {
        let CapTableReader::Plain(table) = table;
        Caps::Read(table)
    }
}

/// The cap table that a reader or builder and everything reached through it
/// use: none (a message read from bytes alone, a default), one only read, or
/// the table of a message being built, behind a `Cell` so that all builders
/// of the message share it while any of them adds to it. (Its tag is a
/// whole word: readers that hold it copy as whole words.)
#[derive(Clone, Copy)]
#[repr(usize)]
pub(crate) enum Caps<'a> {
    None,
    Read(&'a CapTable),
    Build(&'a Cell<CapTable>),
}

impl<'a> Caps<'a> {
    pub(crate) fn building(table: &'a mut CapTable) -> Caps<'a> {
        Caps::Build(Cell::from_mut(table))
    }

    /// A new reference to the capability at `index`.
    fn get(self, index: u32) -> Result<Box<dyn ClientHook>> {
        let found = match self {
            Caps::None => return Err(failed("a capability pointer in a message that carries no capabilities")),
            Caps::Read(table) => table.get(index as usize).and_then(|c| c.as_ref().map(|c| c.add_ref())),
            Caps::Build(cell) => {
                let table = cell.take();
                let found = table.get(index as usize).and_then(|c| c.as_ref().map(|c| c.add_ref()));
                cell.set(table);
                found
            }
        };
        found.ok_or_else(|| Error::failed(format!("capability pointer {index} is not in the message's capability table")))
    }

    /// Adds `cap` to the table; gives its index.
    fn push(self, cap: Box<dyn ClientHook>) -> u32 {
        let Caps::Build(cell) = self else {
            panic!(
                "a capability set in a message without a capability table: a message::Builder has none; the \
                 params and results of calls have one, and imbue_mut gives a builder one"
            )
        };
        let mut table = cell.take();
        let index = u32::try_from(table.len()).expect("more capabilities than a pointer can index");
        table.push(Some(cap));
        cell.set(table);
        index
    }

    /// Drops the table's reference at `index`, once no pointer holds it.
    fn release(self, index: u32) {
        if let Caps::Build(cell) = self {
            let mut table = cell.take();
            let cap = table.get_mut(index as usize).and_then(Option::take);
            cell.set(table);
            drop(cap);
        }
    }
}

/// Size of a struct's data section (words) and pointer section (pointers).
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub struct StructSize {
    pub data: u16,
    pub pointers: u16,
}

/// A value stored in a struct's data section. `Raw` is the integer of the
/// same width that a default value is XORed with.
pub trait Primitive: Copy {
    type Raw: Copy;
    fn get(raw: &Self::Raw) -> Self;
    fn set(raw: &mut Self::Raw, value: Self);
    /// The raw value of the low `size_of::<Raw>()` bytes of `bits`.
    #[doc(hidden)]
    fn raw_from_bits(bits: u64) -> Self::Raw {
        let _ = bits;
        unimplemented!("only the runtime's own primitives are stored in a data section")
    }
    /// The bits of a raw value, zero-extended.
    #[doc(hidden)]
    fn raw_to_bits(raw: Self::Raw) -> u64 {
        let _ = raw;
        unimplemented!("only the runtime's own primitives are stored in a data section")
    }
}

macro_rules! primitive_int {
    ($($t:ty => $u:ty),*) => {$(
        impl Primitive for $t {
            type Raw = $t;
            #[inline(always)]
            fn get(raw: &$t) -> Self { *raw }
            #[inline(always)]
            fn set(raw: &mut $t, value: Self) { *raw = value }
            #[inline(always)]
            fn raw_from_bits(bits: u64) -> $t { bits as $u as $t }
            #[inline(always)]
            fn raw_to_bits(raw: $t) -> u64 { raw as $u as u64 }
        }
    )*};
}

primitive_int!(u8 => u8, u16 => u16, u32 => u32, u64 => u64, i8 => u8, i16 => u16, i32 => u32, i64 => u64);

impl Primitive for f32 {
    type Raw = u32;
    #[inline(always)]
    fn get(raw: &u32) -> Self {
        f32::from_bits(*raw)
    }
    #[inline(always)]
    fn set(raw: &mut u32, value: Self) {
        *raw = value.to_bits()
    }
    #[inline(always)]
    fn raw_from_bits(bits: u64) -> u32 {
        bits as u32
    }
    #[inline(always)]
    fn raw_to_bits(raw: u32) -> u64 {
        raw as u64
    }
}

impl Primitive for f64 {
    type Raw = u64;
    #[inline(always)]
    fn get(raw: &u64) -> Self {
        f64::from_bits(*raw)
    }
    #[inline(always)]
    fn set(raw: &mut u64, value: Self) {
        *raw = value.to_bits()
    }
    #[inline(always)]
    fn raw_from_bits(bits: u64) -> u64 {
        bits
    }
    #[inline(always)]
    fn raw_to_bits(raw: u64) -> u64 {
        raw
    }
}

/// The `width` bytes (1, 2, 4 or 8) at byte `off` of `span`, zero-extended;
/// zero when they do not all lie inside it.
#[inline(always)]
fn load(span: Span<'_>, off: usize, width: usize) -> u64 {
    fn get<T: Scalar + Into<u64>>(span: Span<'_>, off: usize) -> u64 {
        span.get::<T>(off).map_or(0, Into::into)
    }
    match width {
        1 => get::<u8>(span, off),
        2 => get::<u16>(span, off),
        4 => get::<u32>(span, off),
        _ => get::<u64>(span, off),
    }
}

/// Stores the low `width` bytes (1, 2, 4 or 8) of `bits` at byte `off` of
/// `span`; nothing when they do not all lie inside it.
#[inline(always)]
fn store(span: SpanMut<'_>, off: usize, width: usize, bits: u64) {
    match width {
        1 => span.set::<u8>(off, bits as u8),
        2 => span.set::<u16>(off, bits as u16),
        4 => span.set::<u32>(off, bits as u32),
        _ => span.set::<u64>(off, bits),
    };
}

/// An element type of a list of primitives.
pub trait PrimitiveElement: Copy {
    fn get(list: &ListReader<'_>, index: u32) -> Self;
    fn get_from_builder(list: &ListBuilder<'_>, index: u32) -> Self;
    fn set(list: &ListBuilder<'_>, index: u32, value: Self);
    fn element_size() -> ElementSize;
}

impl PrimitiveElement for () {
    fn get(list: &ListReader<'_>, index: u32) -> Self {
        list.check_index(index);
    }
    fn get_from_builder(list: &ListBuilder<'_>, index: u32) -> Self {
        list.check_index(index);
    }
    fn set(list: &ListBuilder<'_>, index: u32, _value: Self) {
        list.check_index(index);
    }
    fn element_size() -> ElementSize {
        ElementSize::Void
    }
}

impl PrimitiveElement for bool {
    #[inline]
    fn get(list: &ListReader<'_>, index: u32) -> Self {
        list.check_index(index);
        let bit = index as u64 * list.step as u64;
        list.seg.get::<u8>(list.ptr + (bit / 8) as usize).map_or(false, |byte| byte >> (bit % 8) & 1 == 1)
    }
    #[inline]
    fn get_from_builder(list: &ListBuilder<'_>, index: u32) -> Self {
        Self::get(&list.as_reader(), index)
    }
    #[inline]
    fn set(list: &ListBuilder<'_>, index: u32, value: Self) {
        list.check_index(index);
        let bit = index as u64 * list.step as u64;
        let off = list.ptr + (bit / 8) as usize;
        let byte = list.seg.get::<u8>(off).unwrap_or(0);
        let mask = 1u8 << (bit % 8);
        list.seg.set::<u8>(off, if value { byte | mask } else { byte & !mask });
    }
    fn element_size() -> ElementSize {
        ElementSize::Bit
    }
}

macro_rules! primitive_element {
    ($($t:ty => $size:ident),*) => {$(
        impl PrimitiveElement for $t {
            #[inline]
            fn get(list: &ListReader<'_>, index: u32) -> Self {
                list.check_index(index);
                let off = list.ptr + (index as u64 * list.step as u64 / 8) as usize;
                let bits = load(list.seg, off, core::mem::size_of::<$t>());
                <$t as Primitive>::get(&<$t as Primitive>::raw_from_bits(bits))
            }
            #[inline]
            fn get_from_builder(list: &ListBuilder<'_>, index: u32) -> Self {
                <Self as PrimitiveElement>::get(&list.as_reader(), index)
            }
            #[inline]
            fn set(list: &ListBuilder<'_>, index: u32, value: Self) {
                list.check_index(index);
                let off = list.ptr + (index as u64 * list.step as u64 / 8) as usize;
                let mut raw = <$t as Primitive>::raw_from_bits(0);
                <$t as Primitive>::set(&mut raw, value);
                store(list.seg, off, core::mem::size_of::<$t>(), <$t as Primitive>::raw_to_bits(raw));
            }
            fn element_size() -> ElementSize {
                ElementSize::$size
            }
        }
    )*};
}

primitive_element!(u8 => Byte, i8 => Byte, u16 => TwoBytes, i16 => TwoBytes, u32 => FourBytes, i32 => FourBytes,
                   f32 => FourBytes, u64 => EightBytes, i64 => EightBytes, f64 => EightBytes);

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum ElementSize {
    Void,
    Bit,
    Byte,
    TwoBytes,
    FourBytes,
    EightBytes,
    Pointer,
    InlineComposite,
}

impl ElementSize {
    fn code(self) -> u64 {
        match self {
            ElementSize::Void => 0,
            ElementSize::Bit => 1,
            ElementSize::Byte => 2,
            ElementSize::TwoBytes => 3,
            ElementSize::FourBytes => 4,
            ElementSize::EightBytes => 5,
            ElementSize::Pointer => 6,
            ElementSize::InlineComposite => 7,
        }
    }

    fn from_code(code: u64) -> ElementSize {
        match code & 7 {
            0 => ElementSize::Void,
            1 => ElementSize::Bit,
            2 => ElementSize::Byte,
            3 => ElementSize::TwoBytes,
            4 => ElementSize::FourBytes,
            5 => ElementSize::EightBytes,
            6 => ElementSize::Pointer,
            _ => ElementSize::InlineComposite,
        }
    }

    /// Bits of data and pointers of one element (not for inline composites).
    fn data_bits(self) -> u32 {
        match self {
            ElementSize::Void | ElementSize::Pointer | ElementSize::InlineComposite => 0,
            ElementSize::Bit => 1,
            ElementSize::Byte => 8,
            ElementSize::TwoBytes => 16,
            ElementSize::FourBytes => 32,
            ElementSize::EightBytes => 64,
        }
    }

    fn pointers(self) -> u16 {
        (self == ElementSize::Pointer) as u16
    }
}

// ---------------------------------------------------------------------------
// Pointer words.

const STRUCT: u64 = 0;
const LIST: u64 = 1;
const FAR: u64 = 2;
const OTHER: u64 = 3;

/// The pointer of a zero-sized struct: offset -1, no sections.
const EMPTY_STRUCT: u64 = 0xffff_fffc;

/// Objects deeper than this are not followed even in trusted memory (a
/// builder's own segments, words compiled into the program).
const TRUSTED_NESTING: isize = i32::MAX as isize;

#[inline(always)]
fn kind(p: u64) -> u64 {
    p & 3
}

#[inline(always)]
fn offset(p: u64) -> i64 {
    ((p as u32 as i32) >> 2) as i64
}

fn with_offset(tag: u64, off: i64) -> u64 {
    (tag & !0xffff_ffff) | (((off as i32 as u32) << 2) as u64) | kind(tag)
}

fn struct_tag(data: u64, pointers: u64) -> u64 {
    STRUCT | data << 32 | pointers << 48
}

fn list_tag(size: ElementSize, count: u64) -> u64 {
    LIST | size.code() << 32 | count << 35
}

fn far_pointer(seg: u32, at: u32, double: bool) -> u64 {
    FAR | (double as u64) << 2 | (at as u64) << 3 | (seg as u64) << 32
}

/// The cap table index a capability pointer holds.
fn capability_index(p: u64) -> Result<u32> {
    if kind(p) != OTHER || (p as u32) >> 2 != 0 {
        return Err(failed("expected a capability pointer, found a pointer of another kind"));
    }
    Ok((p >> 32) as u32)
}

fn capability_pointer(index: u32) -> u64 {
    OTHER | (index as u64) << 32
}

#[cold]
#[inline(never)]
fn failed(message: &str) -> Error {
    Error::failed(message.to_string())
}

#[cold]
#[inline(never)]
fn nesting_exceeded() -> Error {
    failed("nesting limit exceeded: the message is too deeply nested")
}

#[cold]
#[inline(never)]
fn out_of_bounds() -> Error {
    failed("pointer out of bounds: the object it points to lies outside its segment")
}

#[cold]
#[inline(never)]
fn wrong_kind(expected: &str) -> Error {
    Error::failed(format!("expected {expected}, found a pointer of another kind"))
}

/// An object a pointer refers to, once far pointers are followed: the word
/// that describes it (the pointer itself or its landing pad's tag), the
/// segment it lies in, and where its content starts (not yet checked against
/// the segment).
struct Target<'a> {
    tag: u64,
    seg: Span<'a>,
    start: i64,
}

impl Target<'_> {
    /// The content's first word, if `words` words from it lie inside the segment.
    #[inline]
    fn check(&self, words: u64) -> Result<usize> {
        let end = self.start as i128 + words as i128;
        if self.start < 0 || end > self.seg.words() as i128 {
            return Err(out_of_bounds());
        }
        Ok(self.start as usize)
    }
}

/// The object the pointer `p` at word `at` of `seg` refers to.
#[inline]
fn follow<'a>(arena: ArenaRef<'a>, seg: Span<'a>, at: usize, p: u64) -> Result<Target<'a>> {
    if kind(p) != FAR {
        return Ok(Target { tag: p, seg, start: at as i64 + 1 + offset(p) });
    }
    follow_far(arena, p)
}

fn follow_far(arena: ArenaRef<'_>, p: u64) -> Result<Target<'_>> {
    let double = (p >> 2) & 1 == 1;
    let pad_at = ((p as u32) >> 3) as usize;
    let pad_seg_id = (p >> 32) as u32;
    let pad_seg = arena.segment(pad_seg_id)?;
    let pad = pad_seg.word(pad_at).ok_or_else(|| failed("far pointer's landing pad lies outside its segment"))?;
    if !double {
        if kind(pad) == FAR {
            return Err(failed("far pointer's landing pad is another far pointer"));
        }
        return Ok(Target { tag: pad, seg: pad_seg, start: pad_at as i64 + 1 + offset(pad) });
    }
    let tag = pad_seg
        .word(pad_at + 1)
        .ok_or_else(|| failed("double-far pointer's landing pad lies outside its segment"))?;
    if kind(pad) != FAR || (pad >> 2) & 1 == 1 {
        return Err(failed("double-far pointer's landing pad is not a single far pointer"));
    }
    if kind(tag) == FAR {
        return Err(failed("double-far pointer's tag is a far pointer"));
    }
    let seg = arena.segment((pad >> 32) as u32)?;
    Ok(Target { tag, seg, start: ((pad as u32) >> 3) as i64 })
}

fn check_element_size(list: &ListReader<'_>, expected: ElementSize) -> Result<()> {
    let actual = list.element_size;
    let ok = match expected {
        ElementSize::Void => true,
        ElementSize::Bit => actual == ElementSize::Bit,
        ElementSize::Byte | ElementSize::TwoBytes | ElementSize::FourBytes | ElementSize::EightBytes => {
            actual != ElementSize::Bit && list.struct_data_size >= expected.data_bits()
        }
        ElementSize::Pointer => list.struct_pointer_count >= 1,
        ElementSize::InlineComposite => actual != ElementSize::Bit,
    };
    if ok {
        Ok(())
    } else {
        Err(Error::failed(format!("expected a list of {expected:?} elements, found a list of {actual:?} elements")))
    }
}

/// What a list of bytes holds. Text ends in a NUL that is not part of its
/// content; `text` and `data` give each its reader and builder.
#[derive(Clone, Copy, PartialEq, Eq)]
pub(crate) enum Blob {
    Text,
    Data,
}

impl Blob {
    fn name(self) -> &'static str {
        match self {
            Blob::Text => "text",
            Blob::Data => "data",
        }
    }
    /// Bytes stored after the content.
    fn extra(self) -> u32 {
        match self {
            Blob::Text => 1,
            Blob::Data => 0,
        }
    }
    /// The content of the blob's bytes as stored.
    #[inline]
    fn content(self, bytes: &[u8]) -> Result<&[u8]> {
        match self {
            Blob::Text => match bytes.split_last() {
                Some((0, text)) => Ok(text),
                _ => Err(failed("text is not NUL-terminated")),
            },
            Blob::Data => Ok(bytes),
        }
    }
}

fn default_pointer(default: Option<&[Word]>) -> PointerReader<'_> {
    match default {
        Some(words) if !words.is_empty() => {
            PointerReader::of_words(words)
        }
        _ => PointerReader::new_default(),
    }
}

// ---------------------------------------------------------------------------
// Readers.

#[derive(Clone, Copy)]
pub struct PointerReader<'a> {
    arena: ArenaRef<'a>,
    caps: Caps<'a>,
    /// The segment the pointer lies in; empty for a reader of no pointer.
    seg: Span<'a>,
    /// Word index of the pointer in its segment.
    at: usize,
    nesting_limit: isize,
}

impl<'a> PointerReader<'a> {
    pub fn new_default<'b>() -> PointerReader<'b> {
        PointerReader {
            arena: ArenaRef::none(),
            caps: Caps::None,
            seg: Span::empty(),
            at: 0,
            nesting_limit: TRUSTED_NESTING,
        }
    }
    /// The root pointer of a message: word 0 of segment 0 (null when the
    /// message has no such word).
    pub(crate) fn root(arena: ArenaRef<'a>, caps: Caps<'a>, nesting_limit: i32) -> PointerReader<'a> {
        let seg = arena.segment(0).unwrap_or_else(|_| Span::empty());
        PointerReader { arena, caps, seg, at: 0, nesting_limit: nesting_limit as isize }
    }
    /// The pointer at the start of `words` (a default value or a constant
    /// compiled into the program: one segment, trusted).
    pub(crate) fn of_words(words: &'a [Word]) -> PointerReader<'a> {
        PointerReader {
            arena: ArenaRef::none(),
            caps: Caps::None,
            seg: Span::of_words(words),
            at: 0,
            nesting_limit: TRUSTED_NESTING,
        }
    }
    /// The pointer word; every reader's pointer lies inside its segment
    /// (a struct's or list's pointers were checked when it was read), and a
    /// reader of no pointer reads null.
    #[inline(always)]
    fn word(&self) -> u64 {
        self.seg.word(self.at).unwrap_or(0)
    }
    #[inline]
    fn follow(&self, p: u64) -> Result<Target<'a>> {
        follow(self.arena, self.seg, self.at, p)
    }
    #[inline]
    pub fn is_null(&self) -> bool {
        self.word() == 0
    }
    pub fn total_size(&self) -> Result<MessageSize> {
        let mut size = MessageSize { word_count: 0, cap_count: 0 };
        add_pointer_size(self, &mut size)?;
        Ok(size)
    }
    /// The struct a near pointer `p` finds in the pointer's own segment,
    /// when the nesting and traversal limits allow it; `None` for every other
    /// pointer (null, far, of another kind, out of bounds) and when a limit
    /// is reached, which `read_struct` then sorts out.
    #[inline(always)]
    fn near_struct(&self, p: u64) -> Option<StructReader<'a>> {
        if p == 0 || kind(p) != STRUCT || self.nesting_limit <= 0 {
            return None;
        }
        let data = (p >> 32) & 0xffff;
        let pointers = p >> 48;
        let start = self.at as i64 + 1 + offset(p);
        if start < 0 || start as u64 + data + pointers > self.seg.words() as u64 || !self.arena.try_charge(data + pointers) {
            return None;
        }
        Some(self.struct_at(self.seg, start as usize, data, pointers))
    }
    /// The struct this pointer holds, `None` when it is null.
    #[inline]
    fn read_struct(&self) -> Result<Option<StructReader<'a>>> {
        let p = self.word();
        match self.near_struct(p) {
            Some(s) => Ok(Some(s)),
            None if p == 0 => Ok(None),
            None => self.read_struct_far(p).map(Some),
        }
    }
    /// A struct of `data` words and `pointers` pointers at word `start` of
    /// `seg`, which holds them all.
    #[inline(always)]
    fn struct_at(&self, seg: Span<'a>, start: usize, data: u64, pointers: u64) -> StructReader<'a> {
        StructReader {
            arena: self.arena,
            caps: self.caps,
            seg,
            data: seg.sub(start * 8, data as usize * 8).unwrap_or_else(Span::empty),
            pointer_count: pointers as usize,
            nesting_limit: self.nesting_limit - 1,
        }
    }
    /// The struct a pointer that is not null leads to, the long way.
    #[inline(never)]
    fn read_struct_far(&self, p: u64) -> Result<StructReader<'a>> {
        if self.nesting_limit <= 0 {
            return Err(nesting_exceeded());
        }
        let t = self.follow(p)?;
        if kind(t.tag) != STRUCT {
            return Err(wrong_kind("a struct pointer"));
        }
        let data = (t.tag >> 32) & 0xffff;
        let pointers = t.tag >> 48;
        let start = t.check(data + pointers)?;
        self.arena.charge(data + pointers)?;
        Ok(self.struct_at(t.seg, start, data, pointers))
    }
    /// The struct this pointer holds, else `default`, else an empty struct.
    /// Out of line: it writes the reader straight into its caller's result,
    /// and the generated accessor around it stays small enough to inline
    /// (inlined, the eval benchmark's read-only phase took 348 ms, out of
    /// line 306).
    #[inline(never)]
    pub fn get_struct(&self, default: Option<&'a [Word]>) -> Result<StructReader<'a>> {
        match self.near_struct(self.word()) {
            Some(s) => Ok(s),
            None => self.get_struct_slow(default),
        }
    }
    /// `get_struct` for every pointer but a near one the limits allow.
    #[inline(never)]
    fn get_struct_slow(&self, default: Option<&'a [Word]>) -> Result<StructReader<'a>> {
        match self.read_struct()? {
            Some(s) => Ok(s),
            None => Ok(default_pointer(default).read_struct()?.unwrap_or_else(StructReader::new_default)),
        }
    }
    /// The list this pointer holds, `None` when it is null. With `expected`,
    /// the list must be readable as a list of that element size (a wider
    /// primitive, or structs whose sections start with such a field);
    /// without, it is taken as it is encoded.
    #[inline]
    fn read_list(&self, expected: Option<ElementSize>) -> Result<Option<ListReader<'a>>> {
        let p = self.word();
        if p == 0 {
            return Ok(None);
        }
        if self.nesting_limit <= 0 {
            return Err(nesting_exceeded());
        }
        let t = self.follow(p)?;
        if kind(t.tag) != LIST {
            return Err(wrong_kind("a list pointer"));
        }
        let size = ElementSize::from_code(t.tag >> 32);
        let count_field = t.tag >> 35;
        let list = if size == ElementSize::InlineComposite {
            let start = t.check(count_field + 1)?;
            let tag = t.seg.word(start).ok_or_else(out_of_bounds)?;
            if kind(tag) != STRUCT {
                return Err(failed("a list of inline composites whose tag is not a struct pointer is not supported"));
            }
            let count = ((tag as u32) >> 2) as u64;
            let data = (tag >> 32) & 0xffff;
            let pointers = tag >> 48;
            let per_element = data + pointers;
            if count * per_element > count_field {
                return Err(failed("list of structs overruns its words: its tag claims more elements than fit"));
            }
            // A list of empty structs still costs one word per element, so a
            // small message cannot make a reader loop over a huge list.
            self.arena.charge(if per_element == 0 { count } else { count_field })?;
            ListReader {
                arena: self.arena,
                caps: self.caps,
                seg: t.seg,
                ptr: (start + 1) * 8,
                element_count: count as u32,
                step: (per_element * 64) as u32,
                struct_data_size: (data * 64) as u32,
                struct_pointer_count: pointers as u16,
                element_size: size,
                nesting_limit: self.nesting_limit - 1,
            }
        } else {
            let data_bits = size.data_bits();
            let pointers = size.pointers();
            let step = data_bits as u64 + pointers as u64 * 64;
            let words = (count_field * step).div_ceil(64);
            let start = t.check(words)?;
            self.arena.charge(if step == 0 { count_field } else { words })?;
            ListReader {
                arena: self.arena,
                caps: self.caps,
                seg: t.seg,
                ptr: start * 8,
                element_count: count_field as u32,
                step: step as u32,
                struct_data_size: data_bits,
                struct_pointer_count: pointers,
                element_size: size,
                nesting_limit: self.nesting_limit - 1,
            }
        };
        if let Some(expected) = expected {
            if list.element_size != expected {
                check_element_size(&list, expected)?;
            }
        }
        Ok(Some(list))
    }
    #[inline]
    pub fn get_list(&self, expected_element_size: ElementSize, default: Option<&'a [Word]>) -> Result<ListReader<'a>> {
        match self.read_list(Some(expected_element_size))? {
            Some(l) => Ok(l),
            None => Self::default_list(expected_element_size, default),
        }
    }
    #[cold]
    fn default_list(expected_element_size: ElementSize, default: Option<&'a [Word]>) -> Result<ListReader<'a>> {
        Ok(default_pointer(default)
            .read_list(Some(expected_element_size))?
            .unwrap_or_else(|| ListReader::empty(expected_element_size)))
    }
    /// The list as it is encoded, for copying.
    pub(crate) fn get_list_as_encoded(&self) -> Result<Option<ListReader<'a>>> {
        self.read_list(None)
    }
    /// The bytes of the blob this pointer holds as stored, `None` when it is null.
    #[inline]
    fn read_blob(&self, what: &str) -> Result<Option<&'a [u8]>> {
        let p = self.word();
        if p == 0 {
            return Ok(None);
        }
        let t = self.follow(p)?;
        if kind(t.tag) != LIST || ElementSize::from_code(t.tag >> 32) != ElementSize::Byte {
            return Err(Error::failed(format!("expected {what} (a list of bytes), found another kind of pointer")));
        }
        let count = t.tag >> 35;
        let start = t.check(count.div_ceil(8))?;
        self.arena.charge(count.div_ceil(8))?;
        let bytes = t.seg.sub(start * 8, count as usize).ok_or_else(out_of_bounds)?;
        Ok(Some(bytes.bytes()))
    }
    /// The content of the blob this pointer holds, else of `default`, else
    /// nothing.
    #[inline]
    pub(crate) fn get_blob(&self, blob: Blob, default: Option<&'a [Word]>) -> Result<&'a [u8]> {
        match self.read_blob(blob.name())? {
            Some(bytes) => blob.content(bytes),
            None => Self::default_blob(blob, default),
        }
    }
    #[cold]
    fn default_blob(blob: Blob, default: Option<&'a [Word]>) -> Result<&'a [u8]> {
        match default_pointer(default).read_blob(blob.name())? {
            Some(bytes) => blob.content(bytes),
            None => Ok(&[]),
        }
    }
    pub fn get_capability(&self) -> Result<Box<dyn ClientHook>> {
        let p = self.word();
        if p == 0 {
            return Err(failed("the capability pointer is null"));
        }
        self.caps.get(capability_index(p)?)
    }
    pub fn imbue(&mut self, cap_table: CapTableReader<'a>) {
        self.caps = cap_table.into();
    }
}

/// Its fields stay in this order: the `Result`s and `Which` enums that
/// generated code wraps a reader in keep their tags in the cap table's tag,
/// last, and their other variants' values at the start. (The order the
/// compiler picks put the tag first, and the eval benchmark's read-only
/// phase took 365 ms instead of 284.)
#[derive(Clone, Copy)]
#[repr(C)]
pub struct StructReader<'a> {
    /// The data section (whole bytes); the pointer section follows it.
    data: Span<'a>,
    /// The segment the struct lies in.
    seg: Span<'a>,
    arena: ArenaRef<'a>,
    pointer_count: usize,
    nesting_limit: isize,
    caps: Caps<'a>,
}

impl<'a> StructReader<'a> {
    pub fn new_default<'b>() -> StructReader<'b> {
        StructReader {
            arena: ArenaRef::none(),
            caps: Caps::None,
            seg: Span::empty(),
            data: Span::empty(),
            pointer_count: 0,
            nesting_limit: TRUSTED_NESTING,
        }
    }
    pub fn imbue(&mut self, cap_table: CapTableReader<'a>) {
        self.caps = cap_table.into();
    }
    /// Size of the data section in bits.
    #[inline]
    pub fn get_data_section_size(&self) -> u32 {
        (self.data.len() * 8) as u32
    }
    #[inline]
    pub fn get_pointer_section_size(&self) -> u16 {
        self.pointer_count as u16
    }
    /// The field of type `T` at `offset` (in units of its own size); zero
    /// past the end of the data section (a struct written by an older
    /// version of its type).
    #[inline(always)]
    pub fn get_data_field<T: Primitive>(&self, offset: usize) -> T {
        let width = core::mem::size_of::<T::Raw>();
        T::get(&T::raw_from_bits(load(self.data, offset.saturating_mul(width), width)))
    }
    #[inline]
    pub fn get_data_field_mask<T: Primitive>(&self, offset: usize, mask: T::Raw) -> T {
        let width = core::mem::size_of::<T::Raw>();
        T::get(&T::raw_from_bits(load(self.data, offset.saturating_mul(width), width) ^ T::raw_to_bits(mask)))
    }
    #[inline]
    pub fn get_bool_field(&self, offset: usize) -> bool {
        self.data.get::<u8>(offset / 8).map_or(false, |byte| byte >> (offset % 8) & 1 == 1)
    }
    #[inline]
    pub fn get_bool_field_mask(&self, offset: usize, mask: bool) -> bool {
        self.get_bool_field(offset) ^ mask
    }
    #[inline(always)]
    pub fn get_pointer_field(&self, ptr_index: usize) -> PointerReader<'a> {
        if ptr_index < self.pointer_count {
            PointerReader {
                arena: self.arena,
                caps: self.caps,
                seg: self.seg,
                at: self.pointers() + ptr_index,
                nesting_limit: self.nesting_limit,
            }
        } else {
            PointerReader::new_default()
        }
    }
    #[inline]
    pub fn is_pointer_field_null(&self, ptr_index: usize) -> bool {
        self.get_pointer_field(ptr_index).is_null()
    }
    pub fn total_size(&self) -> Result<MessageSize> {
        let mut size = MessageSize { word_count: 0, cap_count: 0 };
        add_struct_size(self, &mut size)?;
        Ok(size)
    }
    /// Word index of the pointer section in the segment.
    #[inline(always)]
    fn pointers(&self) -> usize {
        (self.data.offset_in(self.seg) + self.data.len()) / 8
    }
    /// The bytes of the data section.
    fn data_bytes(&self) -> &'a [u8] {
        self.data.bytes()
    }
}

#[derive(Clone, Copy)]
pub struct ListReader<'a> {
    arena: ArenaRef<'a>,
    caps: Caps<'a>,
    /// The segment the list lies in.
    seg: Span<'a>,
    /// Byte offset of the first element in the segment.
    ptr: usize,
    element_count: u32,
    /// Bits from one element to the next.
    step: u32,
    /// Bits of data and pointers of each element, read as a struct.
    struct_data_size: u32,
    struct_pointer_count: u16,
    /// The encoding on the wire.
    element_size: ElementSize,
    nesting_limit: isize,
}

impl<'a> ListReader<'a> {
    fn empty(element_size: ElementSize) -> ListReader<'a> {
        ListReader {
            arena: ArenaRef::none(),
            caps: Caps::None,
            seg: Span::empty(),
            ptr: 0,
            element_count: 0,
            step: element_size.data_bits() + element_size.pointers() as u32 * 64,
            struct_data_size: element_size.data_bits(),
            struct_pointer_count: element_size.pointers(),
            element_size,
            nesting_limit: TRUSTED_NESTING,
        }
    }
    #[inline]
    fn check_index(&self, index: u32) {
        if index >= self.element_count {
            index_out_of_bounds(index, self.element_count);
        }
    }
    #[inline]
    pub fn len(&self) -> u32 {
        self.element_count
    }
    #[inline]
    pub fn is_empty(&self) -> bool {
        self.element_count == 0
    }
    pub(crate) fn element_size(&self) -> ElementSize {
        self.element_size
    }
    #[inline]
    pub fn get_struct_element(&self, index: u32) -> StructReader<'a> {
        self.check_index(index);
        let data = self.ptr + (index as u64 * self.step as u64 / 8) as usize;
        let data_bytes = self.struct_data_size as usize / 8;
        StructReader {
            arena: self.arena,
            caps: self.caps,
            seg: self.seg,
            // The list's elements were checked to lie inside the segment.
            data: self.seg.sub(data, data_bytes).unwrap_or_else(Span::empty),
            pointer_count: self.struct_pointer_count as usize,
            nesting_limit: self.nesting_limit,
        }
    }
    #[inline]
    pub fn get_pointer_element(self, index: u32) -> PointerReader<'a> {
        self.get_struct_element(index).get_pointer_field(0)
    }
    pub fn imbue(&mut self, cap_table: CapTableReader<'a>) {
        self.caps = cap_table.into();
    }
}

#[cold]
#[inline(never)]
#[track_caller]
fn index_out_of_bounds(index: u32, len: u32) -> ! {
    panic!("list index {index} out of bounds (length {len})")
}

// ---------------------------------------------------------------------------
// Sizes.

fn add_pointer_size(p: &PointerReader<'_>, size: &mut MessageSize) -> Result<()> {
    let word = p.word();
    if word == 0 {
        return Ok(());
    }
    let t = p.follow(word)?;
    match kind(t.tag) {
        STRUCT => add_struct_size(&p.get_struct(None)?, size),
        LIST => {
            let list = p.get_list_as_encoded()?.expect("a list pointer that is not null");
            let words = (list.element_count as u64 * list.step as u64).div_ceil(64);
            match list.element_size {
                ElementSize::InlineComposite => {
                    size.word_count += words + 1;
                    for i in 0..list.element_count {
                        let element = list.get_struct_element(i);
                        for j in 0..element.pointer_count as usize {
                            add_pointer_size(&element.get_pointer_field(j), size)?;
                        }
                    }
                }
                ElementSize::Pointer => {
                    size.word_count += words;
                    for i in 0..list.element_count {
                        add_pointer_size(&list.get_pointer_element(i), size)?;
                    }
                }
                _ => size.word_count += words,
            }
            Ok(())
        }
        _ => {
            size.cap_count += 1;
            Ok(())
        }
    }
}

fn add_struct_size(s: &StructReader<'_>, size: &mut MessageSize) -> Result<()> {
    size.word_count += s.data.words() as u64 + s.pointer_count as u64;
    for i in 0..s.pointer_count as usize {
        add_pointer_size(&s.get_pointer_field(i), size)?;
    }
    Ok(())
}

// ---------------------------------------------------------------------------
// Building: allocation, linking, clearing and copying.

/// Allocates `words` for a new object and points the pointer at (seg, at) to
/// it: in the pointer's segment when it has room, else in another segment
/// behind a landing pad. `tag` is the pointer without its offset. Gives the
/// object's segment and first word.
fn allocate_object(arena: &BuilderArena, seg: u32, at: usize, words: u64, tag: u64) -> (u32, usize) {
    let words = u32::try_from(words).expect("object too large for a segment");
    if let Some(w) = arena.allocate_in(seg, words) {
        arena.set_word(seg, at, with_offset(tag, w as i64 - (at as i64 + 1)));
        return (seg, w as usize);
    }
    let (s, w) = arena.allocate(words + 1);
    arena.set_word(s, w as usize, with_offset(tag, 0));
    arena.set_word(seg, at, far_pointer(s, w, false));
    (s, w as usize + 1)
}

/// Points the pointer at (seg, at) to an object that already lies at
/// (target_seg, target), through a landing pad when the segments differ.
fn link_existing(arena: &BuilderArena, seg: u32, at: usize, target_seg: u32, target: usize, tag: u64) {
    if seg == target_seg {
        arena.set_word(seg, at, with_offset(tag, target as i64 - (at as i64 + 1)));
    } else if let Some(pad) = arena.allocate_in(target_seg, 1) {
        arena.set_word(target_seg, pad as usize, with_offset(tag, target as i64 - (pad as i64 + 1)));
        arena.set_word(seg, at, far_pointer(target_seg, pad, false));
    } else {
        // The target's segment is full: a two-word landing pad elsewhere.
        let (s, w) = arena.allocate(2);
        arena.set_word(s, w as usize, far_pointer(target_seg, target as u32, false));
        arena.set_word(s, w as usize + 1, with_offset(tag, 0));
        arena.set_word(seg, at, far_pointer(s, w, true));
    }
}

/// Zeroes the landing pad a far pointer `p` leads through, once the object
/// behind it has moved.
fn zero_landing_pad(arena: &BuilderArena, p: u64) {
    if kind(p) == FAR {
        let words = if (p >> 2) & 1 == 1 { 2 } else { 1 };
        arena.zero((p >> 32) as u32, ((p as u32) >> 3) as usize * 8, words * 8);
    }
}

/// Moves the pointer at (from_seg, from) to (seg, at), still pointing at its object.
fn transfer_pointer(arena: &BuilderArena, seg: u32, at: usize, from_seg: u32, from: usize) {
    let p = arena.word(from_seg, from);
    arena.set_word(from_seg, from, 0);
    if p == 0 || kind(p) == FAR || kind(p) == OTHER {
        arena.set_word(seg, at, p);
    } else if kind(p) == STRUCT && p >> 32 == 0 {
        arena.set_word(seg, at, EMPTY_STRUCT);
    } else {
        let target = (from as i64 + 1 + offset(p)) as usize;
        link_existing(arena, seg, at, from_seg, target, with_offset(p, 0));
    }
}

/// Zeroes the pointer at (seg, at) and the object it owns, so that a cleared
/// or overwritten field leaves no bytes of its old value in the message.
fn zero_pointer(arena: &BuilderArena, caps: Caps<'_>, seg: u32, at: usize) {
    let p = arena.word(seg, at);
    if p == 0 {
        return;
    }
    arena.set_word(seg, at, 0);
    if kind(p) == OTHER {
        if let Ok(index) = capability_index(p) {
            caps.release(index);
        }
        return;
    }
    if kind(p) == FAR {
        let pad_seg = (p >> 32) as u32;
        let pad = ((p as u32) >> 3) as usize;
        if (p >> 2) & 1 == 0 {
            let tag = arena.word(pad_seg, pad);
            arena.set_word(pad_seg, pad, 0);
            zero_object(arena, caps, pad_seg, (pad as i64 + 1 + offset(tag)) as usize, tag);
        } else {
            let far = arena.word(pad_seg, pad);
            let tag = arena.word(pad_seg, pad + 1);
            arena.set_word(pad_seg, pad, 0);
            arena.set_word(pad_seg, pad + 1, 0);
            zero_object(arena, caps, (far >> 32) as u32, ((far as u32) >> 3) as usize, tag);
        }
        return;
    }
    zero_object(arena, caps, seg, (at as i64 + 1 + offset(p)) as usize, p);
}

fn zero_object(arena: &BuilderArena, caps: Caps<'_>, seg: u32, start: usize, tag: u64) {
    match kind(tag) {
        STRUCT => {
            let data = ((tag >> 32) & 0xffff) as usize;
            let pointers = (tag >> 48) as usize;
            for i in 0..pointers {
                zero_pointer(arena, caps, seg, start + data + i);
            }
            arena.zero(seg, start * 8, (data + pointers) * 8);
        }
        LIST => {
            let size = ElementSize::from_code(tag >> 32);
            let count = (tag >> 35) as usize;
            match size {
                ElementSize::InlineComposite => {
                    let element_tag = arena.word(seg, start);
                    let elements = ((element_tag as u32) >> 2) as usize;
                    let data = ((element_tag >> 32) & 0xffff) as usize;
                    let pointers = (element_tag >> 48) as usize;
                    for e in 0..elements {
                        for i in 0..pointers {
                            zero_pointer(arena, caps, seg, start + 1 + e * (data + pointers) + data + i);
                        }
                    }
                    arena.zero(seg, start * 8, (count + 1) * 8);
                }
                ElementSize::Pointer => {
                    for i in 0..count {
                        zero_pointer(arena, caps, seg, start + i);
                    }
                    arena.zero(seg, start * 8, count * 8);
                }
                _ => {
                    let bytes = (count as u64 * size.data_bits() as u64).div_ceil(64) as usize * 8;
                    arena.zero(seg, start * 8, bytes);
                }
            }
        }
        _ => {}
    }
}

/// Deep-copies what `src` points to into the pointer at (seg, at).
fn copy_pointer(arena: &BuilderArena, caps: Caps<'_>, seg: u32, at: usize, src: &PointerReader<'_>) -> Result<()> {
    zero_pointer(arena, caps, seg, at);
    let p = src.word();
    if p == 0 {
        return Ok(());
    }
    let t = src.follow(p)?;
    match kind(t.tag) {
        STRUCT => copy_struct(arena, caps, seg, at, &src.get_struct(None)?),
        LIST => match src.get_list_as_encoded()? {
            Some(list) => copy_list(arena, caps, seg, at, &list),
            None => Ok(()),
        },
        _ => {
            let index = capability_index(t.tag)?;
            if matches!(src.caps, Caps::None) || matches!(caps, Caps::None) {
                // Without both tables the index is all there is to copy.
                arena.set_word(seg, at, t.tag);
            } else {
                let cap = src.caps.get(index)?;
                arena.set_word(seg, at, capability_pointer(caps.push(cap)));
            }
            Ok(())
        }
    }
}

fn copy_struct(arena: &BuilderArena, caps: Caps<'_>, seg: u32, at: usize, src: &StructReader<'_>) -> Result<()> {
    zero_pointer(arena, caps, seg, at);
    let data = src.data.words() as u64;
    let pointers = src.pointer_count as u64;
    if data + pointers == 0 {
        arena.set_word(seg, at, EMPTY_STRUCT);
        return Ok(());
    }
    let (s, w) = allocate_object(arena, seg, at, data + pointers, struct_tag(data, pointers));
    arena.write_bytes(s, w * 8, src.data_bytes());
    for i in 0..pointers as usize {
        copy_pointer(arena, caps, s, w + data as usize + i, &src.get_pointer_field(i))?;
    }
    Ok(())
}

fn copy_list(arena: &BuilderArena, caps: Caps<'_>, seg: u32, at: usize, src: &ListReader<'_>) -> Result<()> {
    zero_pointer(arena, caps, seg, at);
    let count = src.element_count as u64;
    match src.element_size {
        ElementSize::InlineComposite => {
            let data = src.struct_data_size as u64 / 64;
            let pointers = src.struct_pointer_count as u64;
            let list = init_struct_list(arena, caps, seg, at, count as u32, data as u16, pointers as u16);
            for i in 0..src.element_count {
                let from = src.get_struct_element(i);
                let to = list.element(i);
                to.data.copy_from(0, from.data_bytes());
                for j in 0..pointers as usize {
                    copy_pointer(arena, caps, to.seg_id, to.pointers + j, &from.get_pointer_field(j))?;
                }
            }
        }
        ElementSize::Pointer => {
            let (s, w) = allocate_object(arena, seg, at, count, list_tag(ElementSize::Pointer, count));
            for i in 0..src.element_count {
                copy_pointer(arena, caps, s, w + i as usize, &src.get_pointer_element(i))?;
            }
        }
        size => {
            let bits = count * size.data_bits() as u64;
            let (s, w) = allocate_object(arena, seg, at, bits.div_ceil(64), list_tag(size, count));
            let bytes = bits.div_ceil(8) as usize;
            if bytes > 0 {
                let from = src.seg.sub(src.ptr, bytes).ok_or_else(|| failed("list out of bounds"))?;
                arena.write_bytes(s, w * 8, from.bytes());
            }
        }
    }
    Ok(())
}

fn init_struct_list<'a>(arena: &'a BuilderArena, caps: Caps<'a>, seg: u32, at: usize, count: u32, data: u16, pointers: u16) -> ListBuilder<'a> {
    zero_pointer(arena, caps, seg, at);
    init_struct_list_keeping(arena, caps, seg, at, count, data, pointers)
}

/// A new list of structs for the pointer at (seg, at), leaving what it
/// pointed to before in place.
fn init_struct_list_keeping<'a>(arena: &'a BuilderArena, caps: Caps<'a>, seg: u32, at: usize, count: u32, data: u16, pointers: u16) -> ListBuilder<'a> {
    let per_element = data as u64 + pointers as u64;
    let words = count as u64 * per_element;
    assert!(words < 1 << 29, "a list of {count} structs of {per_element} words is too large");
    let (s, w) = allocate_object(arena, seg, at, words + 1, list_tag(ElementSize::InlineComposite, words));
    arena.set_word(s, w, STRUCT | (count as u64) << 2 | struct_tag(data as u64, pointers as u64));
    ListBuilder {
        arena,
        caps,
        seg: own_segment(arena, s),
        seg_id: s,
        ptr: (w + 1) * 8,
        element_count: count,
        step: (per_element * 64) as u32,
        struct_data_size: data as u32 * 64,
        struct_pointer_count: pointers,
        element_size: ElementSize::InlineComposite,
    }
}

/// Segment `id` of the builder's arena, which holds every segment a
/// builder's position names.
fn own_segment(arena: &BuilderArena, id: u32) -> SpanMut<'_> {
    arena.segment_mut(id).unwrap_or_else(|| panic!("a builder's segment {id} is not in its arena"))
}

/// A struct builder over `data` words and `pointers` pointers at word `w`
/// of segment `s`.
fn struct_at<'a>(arena: &'a BuilderArena, caps: Caps<'a>, s: u32, w: usize, data: usize, pointers: u16) -> StructBuilder<'a> {
    let seg = own_segment(arena, s);
    StructBuilder {
        arena,
        caps,
        seg,
        seg_id: s,
        data: seg.sub(w * 8, data * 8).expect("a new struct lies inside its segment"),
        pointers: w + data,
        pointer_count: pointers,
    }
}

// ---------------------------------------------------------------------------
// Builders.

pub struct PointerBuilder<'a> {
    arena: &'a BuilderArena,
    caps: Caps<'a>,
    /// The segment the pointer lies in.
    seg: SpanMut<'a>,
    seg_id: u32,
    /// Word index of the pointer in its segment.
    at: usize,
}

impl<'a> PointerBuilder<'a> {
    pub(crate) fn root(arena: &'a BuilderArena, caps: Caps<'a>) -> PointerBuilder<'a> {
        PointerBuilder { arena, caps, seg: own_segment(arena, 0), seg_id: 0, at: 0 }
    }
    #[inline]
    fn word(&self) -> u64 {
        self.seg.get::<u64>(self.at * 8).expect("a builder's pointer lies inside its segment")
    }
    #[inline]
    pub fn reborrow(&mut self) -> PointerBuilder<'_> {
        PointerBuilder { arena: self.arena, caps: self.caps, seg: self.seg, seg_id: self.seg_id, at: self.at }
    }
    #[inline]
    pub fn is_null(&self) -> bool {
        self.word() == 0
    }
    #[inline]
    pub fn into_reader(self) -> PointerReader<'a> {
        PointerReader {
            arena: ArenaRef::of_builder(self.arena),
            caps: self.caps,
            seg: self.seg.as_span(),
            at: self.at,
            nesting_limit: TRUSTED_NESTING,
        }
    }
    #[inline]
    pub fn as_reader(&self) -> PointerReader<'_> {
        PointerReader {
            arena: ArenaRef::of_builder(self.arena),
            caps: self.caps,
            seg: self.seg.as_span(),
            at: self.at,
            nesting_limit: TRUSTED_NESTING,
        }
    }
    /// Fills a null pointer with a copy of `default`; gives whether it is still null.
    fn fill_default(&self, default: Option<&[Word]>) -> Result<bool> {
        if self.is_null() {
            if let Some(words) = default {
                copy_pointer(self.arena, self.caps, self.seg_id, self.at, &default_pointer(Some(words)))?;
            }
        }
        Ok(self.is_null())
    }
    /// A builder over a struct that a reader of this builder's message found.
    fn struct_builder(&self, r: &StructReader<'_>) -> StructBuilder<'a> {
        let seg_id = self.arena.id_of(r.seg);
        let seg = own_segment(self.arena, seg_id);
        StructBuilder {
            arena: self.arena,
            caps: self.caps,
            seg,
            seg_id,
            data: seg.sub(r.data.offset_in(r.seg), r.data.len()).expect("a struct lies inside its segment"),
            pointers: r.pointers(),
            pointer_count: r.pointer_count as u16,
        }
    }
    /// A builder over a list that a reader of this builder's message found.
    fn list_builder(&self, r: &ListReader<'_>) -> ListBuilder<'a> {
        let seg_id = self.arena.id_of(r.seg);
        ListBuilder {
            arena: self.arena,
            caps: self.caps,
            seg: own_segment(self.arena, seg_id),
            seg_id,
            ptr: r.ptr,
            element_count: r.element_count,
            step: r.step,
            struct_data_size: r.struct_data_size,
            struct_pointer_count: r.struct_pointer_count,
            element_size: r.element_size,
        }
    }
    pub fn get_struct(self, size: StructSize, default: Option<&'a [Word]>) -> Result<StructBuilder<'a>> {
        if self.fill_default(default)? {
            return Ok(self.init_struct(size));
        }
        let arena = self.arena;
        let r = self.as_reader().read_struct()?.ok_or_else(|| failed("pointer is null"))?;
        let old_data = r.data.words() as u32;
        let old_pointers = r.pointer_count as u16;
        if old_data >= size.data as u32 && old_pointers >= size.pointers {
            return Ok(self.struct_builder(&r));
        }
        // The struct is smaller than this version of its type: move it into
        // a new one of the larger size, so every field has its slot.
        let data = old_data.max(size.data as u32) as u64;
        let pointers = old_pointers.max(size.pointers) as u64;
        let (old_seg, old_start) = (arena.id_of(r.seg), r.data.offset_in(r.seg) / 8);
        zero_landing_pad(arena, self.word());
        let (s, w) = allocate_object(arena, self.seg_id, self.at, data + pointers, struct_tag(data, pointers));
        for i in 0..old_data as usize {
            arena.set_word(s, w + i, arena.word(old_seg, old_start + i));
        }
        for i in 0..old_pointers as usize {
            transfer_pointer(arena, s, w + data as usize + i, old_seg, old_start + old_data as usize + i);
        }
        arena.zero(old_seg, old_start * 8, (old_data as usize + old_pointers as usize) * 8);
        Ok(struct_at(arena, self.caps, s, w, data as usize, pointers as u16))
    }
    pub fn init_struct(self, size: StructSize) -> StructBuilder<'a> {
        let arena = self.arena;
        zero_pointer(arena, self.caps, self.seg_id, self.at);
        let words = size.data as u64 + size.pointers as u64;
        let (s, w) = if words == 0 {
            arena.set_word(self.seg_id, self.at, EMPTY_STRUCT);
            (self.seg_id, self.at)
        } else {
            allocate_object(arena, self.seg_id, self.at, words, struct_tag(size.data as u64, size.pointers as u64))
        };
        struct_at(arena, self.caps, s, w, size.data as usize, size.pointers)
    }
    pub fn set_struct(&mut self, value: &StructReader, canonicalize: bool) -> Result<()> {
        copy_struct(self.arena, self.caps, self.seg_id, self.at, value)
    }
    pub fn get_list(self, element_size: ElementSize, default: Option<&'a [Word]>) -> Result<ListBuilder<'a>> {
        if self.fill_default(default)? {
            return Ok(ListBuilder::empty(self.arena, self.caps, element_size));
        }
        let r = self.as_reader().read_list(Some(element_size))?.ok_or_else(|| failed("pointer is null"))?;
        Ok(self.list_builder(&r))
    }
    pub fn init_list(self, element_size: ElementSize, element_count: u32) -> ListBuilder<'a> {
        let arena = self.arena;
        if element_size == ElementSize::InlineComposite {
            return init_struct_list(arena, self.caps, self.seg_id, self.at, element_count, 0, 0);
        }
        zero_pointer(arena, self.caps, self.seg_id, self.at);
        let step = element_size.data_bits() as u64 + element_size.pointers() as u64 * 64;
        assert!(element_count < 1 << 29, "a list of {element_count} elements is too long");
        let words = (element_count as u64 * step).div_ceil(64);
        let (s, w) = allocate_object(arena, self.seg_id, self.at, words, list_tag(element_size, element_count as u64));
        ListBuilder {
            arena,
            caps: self.caps,
            seg: own_segment(arena, s),
            seg_id: s,
            ptr: w * 8,
            element_count,
            step: step as u32,
            struct_data_size: element_size.data_bits(),
            struct_pointer_count: element_size.pointers(),
            element_size,
        }
    }
    /// A new list of `element_count` structs of `size`, with its tag word.
    pub(crate) fn init_struct_list(self, element_count: u32, size: StructSize) -> ListBuilder<'a> {
        init_struct_list(self.arena, self.caps, self.seg_id, self.at, element_count, size.data, size.pointers)
    }
    /// The list of structs this pointer holds, each at least of `size`: a
    /// list written by an older version of the type (smaller structs, or
    /// primitives or pointers that became structs) is moved into a new list
    /// of the larger size first, so every field has its slot.
    pub(crate) fn get_struct_list(self, size: StructSize, default: Option<&'a [Word]>) -> Result<ListBuilder<'a>> {
        if self.fill_default(default)? {
            return Ok(ListBuilder::empty(self.arena, self.caps, ElementSize::InlineComposite));
        }
        let arena = self.arena;
        let old = self
            .as_reader()
            .read_list(Some(ElementSize::InlineComposite))?
            .ok_or_else(|| failed("pointer is null"))?;
        let old_data_bits = old.struct_data_size;
        let old_pointers = old.struct_pointer_count;
        if old.element_size == ElementSize::InlineComposite
            && old_data_bits >= size.data as u32 * 64
            && old_pointers >= size.pointers
        {
            return Ok(self.list_builder(&old));
        }
        let data = (old_data_bits.div_ceil(64) as u16).max(size.data);
        let pointers = old_pointers.max(size.pointers);
        let old_words = (old.element_count as u64 * old.step as u64).div_ceil(64) as usize;
        let old_start = old.ptr / 8;
        let was_composite = old.element_size == ElementSize::InlineComposite;
        zero_landing_pad(arena, self.word());
        let old_seg = arena.id_of(old.seg);
        let list = init_struct_list_keeping(arena, self.caps, self.seg_id, self.at, old.element_count, data, pointers);
        for i in 0..old.element_count {
            let from = old.get_struct_element(i);
            let to = list.element(i);
            to.data.copy_from(0, from.data_bytes());
            for j in 0..old_pointers as usize {
                transfer_pointer(arena, to.seg_id, to.pointers + j, old_seg, from.pointers() + j);
            }
        }
        // The old list's words (and its tag) are left zeroed.
        let (zero_start, zero_words) = if was_composite { (old_start - 1, old_words + 1) } else { (old_start, old_words) };
        arena.zero(old_seg, zero_start * 8, zero_words * 8);
        Ok(list)
    }
    pub fn set_list(&mut self, value: &ListReader, canonicalize: bool) -> Result<()> {
        copy_list(self.arena, self.caps, self.seg_id, self.at, value)
    }
    /// A new list of bytes of `len` bytes; gives its segment and byte offset.
    fn init_bytes(&self, len: u32, extra: u32) -> (u32, usize) {
        zero_pointer(self.arena, self.caps, self.seg_id, self.at);
        let count = len as u64 + extra as u64;
        assert!(count < 1 << 29, "a blob of {len} bytes is too long");
        let (s, w) = allocate_object(self.arena, self.seg_id, self.at, count.div_ceil(8), list_tag(ElementSize::Byte, count));
        (s, w * 8)
    }
    /// The bytes of the blob this pointer holds, or `None` when it is null.
    fn existing_bytes(&self, what: &str) -> Result<Option<(u32, usize, usize)>> {
        let p = self.word();
        if p == 0 {
            return Ok(None);
        }
        let t = self.as_reader().follow(p)?;
        if kind(t.tag) != LIST || ElementSize::from_code(t.tag >> 32) != ElementSize::Byte {
            return Err(Error::failed(format!("expected {what} (a list of bytes), found another kind of pointer")));
        }
        let count = t.tag >> 35;
        let start = t.check(count.div_ceil(8))?;
        Ok(Some((self.arena.id_of(t.seg), start * 8, count as usize)))
    }
    /// The content of the blob this pointer holds, to be written through;
    /// a null pointer is filled from `default` first, and is empty if still
    /// null.
    pub(crate) fn get_blob(self, blob: Blob, default: Option<&'a [Word]>) -> Result<&'a mut [u8]> {
        self.fill_default(default)?;
        match self.existing_bytes(blob.name())? {
            None => Ok(&mut []),
            Some((seg, off, len)) => {
                let bytes = self.arena.bytes_mut(seg, off, len);
                let content = blob.content(bytes)?.len();
                Ok(&mut bytes[..content])
            }
        }
    }
    /// A new blob of `len` bytes of content, zeroed.
    pub(crate) fn init_blob(self, blob: Blob, len: u32) -> &'a mut [u8] {
        let (s, off) = self.init_bytes(len, blob.extra());
        self.arena.bytes_mut(s, off, len as usize)
    }
    /// A new blob holding a copy of `content`.
    pub(crate) fn set_blob(&mut self, blob: Blob, content: &[u8]) {
        let len = u32::try_from(content.len()).unwrap_or_else(|_| panic!("{} too long", blob.name()));
        let (s, off) = self.init_bytes(len, blob.extra());
        self.arena.write_bytes(s, off, content);
    }
    pub fn get_capability(&self) -> Result<Box<dyn ClientHook>> {
        self.as_reader().get_capability()
    }
    pub fn set_capability(&mut self, cap: Box<dyn ClientHook>) {
        zero_pointer(self.arena, self.caps, self.seg_id, self.at);
        let index = self.caps.push(cap);
        self.arena.set_word(self.seg_id, self.at, capability_pointer(index));
    }
    pub fn copy_from(&mut self, other: PointerReader, canonicalize: bool) -> Result<()> {
        copy_pointer(self.arena, self.caps, self.seg_id, self.at, &other)
    }
    pub fn clear(&mut self) {
        zero_pointer(self.arena, self.caps, self.seg_id, self.at)
    }
}

pub struct StructBuilder<'a> {
    arena: &'a BuilderArena,
    caps: Caps<'a>,
    /// The segment the struct lies in.
    seg: SpanMut<'a>,
    seg_id: u32,
    /// The data section (whole bytes).
    data: SpanMut<'a>,
    /// Word index of the pointer section in the segment.
    pointers: usize,
    pointer_count: u16,
}

impl<'a> StructBuilder<'a> {
    #[inline]
    pub fn reborrow(&mut self) -> StructBuilder<'_> {
        StructBuilder { ..*self }
    }
    #[inline]
    pub fn as_reader(&self) -> StructReader<'_> {
        StructBuilder { ..*self }.into_reader()
    }
    #[inline]
    pub fn into_reader(self) -> StructReader<'a> {
        StructReader {
            arena: ArenaRef::of_builder(self.arena),
            caps: self.caps,
            seg: self.seg.as_span(),
            data: self.data.as_span(),
            pointer_count: self.pointer_count as usize,
            nesting_limit: TRUSTED_NESTING,
        }
    }
    pub fn imbue(&mut self, cap_table: CapTableBuilder<'a>) {
        let CapTableBuilder::Plain(table) = cap_table;
        self.caps = Caps::building(table);
    }
    #[inline]
    pub fn get_data_field<T: Primitive>(&self, offset: usize) -> T {
        let width = core::mem::size_of::<T::Raw>();
        T::get(&T::raw_from_bits(load(self.data.as_span(), offset.saturating_mul(width), width)))
    }
    #[inline]
    pub fn get_data_field_mask<T: Primitive>(&self, offset: usize, mask: T::Raw) -> T {
        let width = core::mem::size_of::<T::Raw>();
        T::get(&T::raw_from_bits(load(self.data.as_span(), offset.saturating_mul(width), width) ^ T::raw_to_bits(mask)))
    }
    /// Stores the field of type `T` at `offset` (in units of its own size);
    /// a field past the end of the data section (of a smaller struct in a
    /// list) is not stored.
    #[inline]
    pub fn set_data_field<T: Primitive>(&self, offset: usize, value: T) {
        let width = core::mem::size_of::<T::Raw>();
        let mut raw = T::raw_from_bits(0);
        T::set(&mut raw, value);
        store(self.data, offset.saturating_mul(width), width, T::raw_to_bits(raw));
    }
    #[inline]
    pub fn set_data_field_mask<T: Primitive>(&self, offset: usize, value: T, mask: T::Raw) {
        let width = core::mem::size_of::<T::Raw>();
        let mut raw = T::raw_from_bits(0);
        T::set(&mut raw, value);
        store(self.data, offset.saturating_mul(width), width, T::raw_to_bits(raw) ^ T::raw_to_bits(mask));
    }
    #[inline]
    pub fn get_bool_field(&self, offset: usize) -> bool {
        self.data.get::<u8>(offset / 8).map_or(false, |byte| byte >> (offset % 8) & 1 == 1)
    }
    #[inline]
    pub fn get_bool_field_mask(&self, offset: usize, mask: bool) -> bool {
        self.get_bool_field(offset) ^ mask
    }
    #[inline]
    pub fn set_bool_field(&self, offset: usize, value: bool) {
        if let Some(byte) = self.data.get::<u8>(offset / 8) {
            let mask = 1u8 << (offset % 8);
            self.data.set::<u8>(offset / 8, if value { byte | mask } else { byte & !mask });
        }
    }
    #[inline]
    pub fn set_bool_field_mask(&self, offset: usize, value: bool, mask: bool) {
        self.set_bool_field(offset, value ^ mask)
    }
    #[inline]
    pub fn get_pointer_field(self, ptr_index: usize) -> PointerBuilder<'a> {
        if ptr_index >= self.pointer_count as usize {
            pointer_field_out_of_bounds(ptr_index, self.pointer_count);
        }
        PointerBuilder { arena: self.arena, caps: self.caps, seg: self.seg, seg_id: self.seg_id, at: self.pointers + ptr_index }
    }
    #[inline]
    pub fn is_pointer_field_null(&self, ptr_index: usize) -> bool {
        self.as_reader().is_pointer_field_null(ptr_index)
    }
    pub fn copy_content_from(&mut self, other: &StructReader) -> Result<()> {
        let bytes = other.data_bytes();
        let mine = self.data.len();
        let n = bytes.len().min(mine);
        self.data.copy_from(0, &bytes[..n]);
        self.data.zero(n, mine - n);
        for i in 0..self.pointer_count as usize {
            if i < other.pointer_count as usize {
                copy_pointer(self.arena, self.caps, self.seg_id, self.pointers + i, &other.get_pointer_field(i))?;
            } else {
                zero_pointer(self.arena, self.caps, self.seg_id, self.pointers + i);
            }
        }
        Ok(())
    }
}

#[cold]
#[inline(never)]
#[track_caller]
fn pointer_field_out_of_bounds(index: usize, count: u16) -> ! {
    panic!("pointer field {index} is past the end of a struct with {count} pointers")
}

pub struct ListBuilder<'a> {
    arena: &'a BuilderArena,
    caps: Caps<'a>,
    /// The segment the list lies in.
    seg: SpanMut<'a>,
    seg_id: u32,
    /// Byte offset of the first element in the segment.
    ptr: usize,
    element_count: u32,
    /// Bits from one element to the next.
    step: u32,
    struct_data_size: u32,
    struct_pointer_count: u16,
    element_size: ElementSize,
}

impl<'a> ListBuilder<'a> {
    fn empty(arena: &'a BuilderArena, caps: Caps<'a>, element_size: ElementSize) -> ListBuilder<'a> {
        ListBuilder {
            arena,
            caps,
            seg: SpanMut::empty(),
            seg_id: 0,
            ptr: 0,
            element_count: 0,
            step: element_size.data_bits() + element_size.pointers() as u32 * 64,
            struct_data_size: element_size.data_bits(),
            struct_pointer_count: element_size.pointers(),
            element_size,
        }
    }
    #[inline]
    fn check_index(&self, index: u32) {
        if index >= self.element_count {
            index_out_of_bounds(index, self.element_count);
        }
    }
    #[inline]
    fn element(&self, index: u32) -> StructBuilder<'a> {
        self.check_index(index);
        let data = self.ptr + (index as u64 * self.step as u64 / 8) as usize;
        let data_bytes = self.struct_data_size as usize / 8;
        StructBuilder {
            arena: self.arena,
            caps: self.caps,
            seg: self.seg,
            seg_id: self.seg_id,
            // The list's elements lie inside its segment.
            data: self.seg.sub(data, data_bytes).unwrap_or_else(SpanMut::empty),
            pointers: (data + data_bytes) / 8,
            pointer_count: self.struct_pointer_count,
        }
    }
    #[inline]
    pub fn reborrow(&mut self) -> ListBuilder<'_> {
        ListBuilder { ..*self }
    }
    #[inline]
    pub fn into_reader(self) -> ListReader<'a> {
        ListReader {
            arena: if self.element_count == 0 { ArenaRef::none() } else { ArenaRef::of_builder(self.arena) },
            caps: self.caps,
            seg: self.seg.as_span(),
            ptr: self.ptr,
            element_count: self.element_count,
            step: self.step,
            struct_data_size: self.struct_data_size,
            struct_pointer_count: self.struct_pointer_count,
            element_size: self.element_size,
            nesting_limit: TRUSTED_NESTING,
        }
    }
    #[inline]
    pub fn as_reader(&self) -> ListReader<'_> {
        ListBuilder { ..*self }.into_reader()
    }
    #[inline]
    pub fn len(&self) -> u32 {
        self.element_count
    }
    #[inline]
    pub fn is_empty(&self) -> bool {
        self.element_count == 0
    }
    #[inline]
    pub fn get_struct_element(self, index: u32) -> StructBuilder<'a> {
        self.element(index)
    }
    #[inline]
    pub fn get_pointer_element(self, index: u32) -> PointerBuilder<'a> {
        self.element(index).get_pointer_field(0)
    }
}
