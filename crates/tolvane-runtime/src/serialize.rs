//! The standard stream framing of a message: a segment table (the count of
//! segments less one, then each segment's size in words, as little-endian
//! u32s, padded to a word), then the segments.

use std::io::{Read, Write};

pub use crate::message::OwnedSegments;
use crate::message::{self, ReaderOptions};
use crate::{Error, Result};

/// More segments than this in a segment table is taken as an attack.
pub(crate) const MAX_SEGMENTS: usize = 512;

fn io_error(e: std::io::Error) -> Error {
    e.into()
}

/// Reads one message in the standard framing. The segment table is checked
/// before the segments are read: at most 512 segments, and no more words in
/// all than the traversal limit allows.
pub fn read_message<R: Read>(mut read: R, options: ReaderOptions) -> Result<message::Reader<OwnedSegments>> {
    let mut first = [0u8; 4];
    read.read_exact(&mut first).map_err(io_error)?;
    let count = u32::from_le_bytes(first) as usize + 1;
    if count > MAX_SEGMENTS {
        return Err(Error::failed(format!("the message has too many segments ({count})")));
    }
    // The sizes, then padding to a word boundary; a small table is read
    // into the stack.
    let table_len = 4 * count + if count % 2 == 0 { 4 } else { 0 };
    let mut small = [0u8; SMALL_TABLE];
    let mut large = Vec::new();
    let table = if table_len <= SMALL_TABLE {
        &mut small[..table_len]
    } else {
        large.resize(table_len, 0);
        &mut large[..]
    };
    read.read_exact(table).map_err(io_error)?;
    let mut ends = Vec::with_capacity(count - 1);
    let mut total: u64 = 0;
    for i in 0..count {
        if i > 0 {
            ends.push(total as usize * 8);
        }
        total += u32::from_le_bytes(table[4 * i..4 * i + 4].try_into().expect("four bytes")) as u64;
    }
    if let Some(limit) = options.traversal_limit_in_words {
        if total > limit as u64 {
            return Err(Error::failed(format!(
                "the message is too large: {total} words, more than the traversal limit of {limit}"
            )));
        }
    }
    let len = usize::try_from(total * 8).map_err(|_| Error::failed("the message is too large".to_string()))?;
    // Room for the whole message up to a bound, then grown as the bytes
    // arrive: a segment table that claims more than the stream holds costs
    // at most that bound beyond what the stream brings.
    let mut bytes = Vec::with_capacity(len.min(UPFRONT_BYTES));
    read.by_ref().take(len as u64).read_to_end(&mut bytes).map_err(io_error)?;
    if bytes.len() < len {
        return Err(Error::disconnected("premature end of stream: the message is truncated".to_string()));
    }
    Ok(message::Reader::new(OwnedSegments::new(bytes, ends), options))
}

/// Bytes of a segment table read into the stack: up to 15 segments.
const SMALL_TABLE: usize = 64;

/// Bytes of a message a reader makes room for before they arrive.
const UPFRONT_BYTES: usize = 1 << 20;

/// The segment table of a message of `segments`, padded to a word.
fn segment_table(segments: &[&[u8]]) -> Vec<u8> {
    let mut table = Vec::with_capacity(4 * (segments.len() + 1) + 4);
    table.extend_from_slice(&(segments.len() as u32 - 1).to_le_bytes());
    for s in segments {
        table.extend_from_slice(&((s.len() / 8) as u32).to_le_bytes());
    }
    if segments.len() % 2 == 0 {
        table.extend_from_slice(&[0; 4]);
    }
    table
}

/// Writes a message in the standard framing: the segment table, then each
/// segment as it lies in the builder.
pub fn write_message<W: Write>(mut write: W, message: &message::Builder) -> Result<()> {
    let segments = message.get_segments_for_output();
    write.write_all(&segment_table(&segments)).map_err(io_error)?;
    for s in &segments {
        write.write_all(s).map_err(io_error)?;
    }
    Ok(())
}

/// The bytes `write_message` writes.
pub fn write_message_to_words(message: &message::Builder) -> Vec<u8> {
    let mut out = Vec::new();
    append_message(&mut out, message);
    out
}

/// Appends the bytes `write_message` writes to `out`.
pub(crate) fn append_message(out: &mut Vec<u8>, message: &message::Builder) {
    let segments = message.get_segments_for_output();
    out.extend_from_slice(&segment_table(&segments));
    out.reserve(segments.iter().map(|s| s.len()).sum());
    for s in &segments {
        out.extend_from_slice(s);
    }
}
