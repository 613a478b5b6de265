//! Messages on a connection's stream, in the standard framing: a reader
//! that takes one message at a time within the connection's limits, and
//! the outbox its writer task drains.

use core::future::poll_fn;
use core::task::{Context, Poll, Waker};

use crate::event_loop::io::Stream;
use crate::message::{self, OwnedSegments, ReaderOptions};
use crate::serialize::{self, MAX_SEGMENTS};
use crate::{Error, Result};

/// Bytes read ahead are kept in a buffer that starts this small, grows as a
/// large message (or many at once) arrives, and shrinks back when the
/// connection is idle.
const SMALL_BUFFER: usize = 1024;

/// Reads messages from a stream.
pub(crate) struct MessageReader {
    buf: Vec<u8>,
    start: usize,
}

/// Where a message in the buffer ends, once its segment table is read.
struct Frame {
    header: usize,
    ends: Vec<usize>,
}

impl MessageReader {
    pub(crate) fn new() -> MessageReader {
        MessageReader { buf: Vec::new(), start: 0 }
    }

    /// The frame of the message at the start of the buffer, once its
    /// segment table is there.
    fn frame(&self, options: &ReaderOptions) -> Result<Option<Frame>> {
        let data = &self.buf[self.start..];
        if data.len() < 4 {
            return Ok(None);
        }
        let count = u32::from_le_bytes(data[..4].try_into().expect("four bytes")) as usize + 1;
        if count > MAX_SEGMENTS {
            return Err(Error::failed(format!("a message of {count} segments, more than {MAX_SEGMENTS}")));
        }
        let header = (4 + 4 * count).next_multiple_of(8);
        if data.len() < header {
            return Ok(None);
        }
        let mut ends = Vec::with_capacity(count);
        let mut words: u64 = 0;
        for i in 0..count {
            let at = 4 + 4 * i;
            words += u32::from_le_bytes(data[at..at + 4].try_into().expect("four bytes")) as u64;
            ends.push(words as usize * 8);
        }
        if let Some(limit) = options.traversal_limit_in_words {
            if words > limit as u64 {
                return Err(Error::failed(format!("a message of {words} words, more than the limit of {limit}")));
            }
        }
        Ok(Some(Frame { header, ends }))
    }

    /// The next message, or `None` when the stream ends between messages.
    pub(crate) async fn next(&mut self, stream: &Stream, options: &ReaderOptions) -> Result<Option<message::Reader<OwnedSegments>>> {
        loop {
            if let Some(frame) = self.frame(options)? {
                let total = frame.header + frame.ends.last().copied().unwrap_or(0);
                if self.buf.len() - self.start >= total {
                    let at = self.start + frame.header;
                    let bytes = self.buf[at..self.start + total].to_vec();
                    self.start += total;
                    self.compact();
                    let segments = OwnedSegments::new(bytes, frame.ends);
                    return Ok(Some(message::Reader::new(segments, *options)));
                }
            }
            if !self.fill(stream).await? {
                if self.start == self.buf.len() {
                    return Ok(None);
                }
                // Malformed framing, which the peer (that may still read)
                // is told about.
                return Err(Error::failed("the peer's stream ended inside a message".to_string()));
            }
        }
    }

    /// Drops the bytes already taken; a large buffer left empty shrinks.
    fn compact(&mut self) {
        if self.start == self.buf.len() {
            self.buf.clear();
            self.start = 0;
            if self.buf.capacity() > 16 * SMALL_BUFFER {
                self.buf.shrink_to(SMALL_BUFFER);
            }
        } else if self.start > self.buf.len() / 2 {
            self.buf.drain(..self.start);
            self.start = 0;
        }
    }

    /// Reads what the stream has; false at its end. The buffer grows by
    /// what arrives (doubling), never by what a segment table claims.
    async fn fill(&mut self, stream: &Stream) -> Result<bool> {
        let len = self.buf.len();
        if self.buf.capacity() - len < SMALL_BUFFER / 2 {
            self.buf.reserve(self.buf.capacity().max(SMALL_BUFFER));
        }
        let spare = self.buf.capacity() - len;
        self.buf.resize(len + spare, 0);
        let read = poll_fn(|cx| stream.poll_read(cx, &mut self.buf[len..])).await;
        let n = *read.as_ref().unwrap_or(&0);
        self.buf.truncate(len + n);
        match read {
            Ok(0) => Ok(false),
            Ok(_) => Ok(true),
            Err(e) => Err(Error::disconnected(format!("reading from the peer: {e}"))),
        }
    }
}

/// Messages waiting to be written, as one run of bytes.
#[derive(Default)]
pub(crate) struct Outbox {
    bytes: Vec<u8>,
    written: usize,
    writer: Option<Waker>,
    /// No more messages are taken (the connection ended); the writer ends
    /// once the bytes are out.
    closed: bool,
}

impl Outbox {
    pub(crate) fn push(&mut self, message: &message::Builder) {
        if self.closed {
            return;
        }
        serialize::append_message(&mut self.bytes, message);
        if let Some(waker) = self.writer.take() {
            waker.wake();
        }
    }

    /// Bytes not yet written.
    pub(crate) fn pending(&self) -> usize {
        self.bytes.len() - self.written
    }

    pub(crate) fn close(&mut self) {
        self.closed = true;
        if let Some(waker) = self.writer.take() {
            waker.wake();
        }
    }

    /// Writes what it can; Ready(false) once closed and empty, Ready(Err)
    /// when the stream fails.
    pub(crate) fn poll_write(&mut self, stream: &Stream, cx: &mut Context<'_>) -> Poll<Result<bool>> {
        while self.written < self.bytes.len() {
            match stream.poll_write(cx, &self.bytes[self.written..]) {
                Poll::Ready(Ok(0)) => return Poll::Ready(Err(Error::disconnected("the peer's stream takes no more bytes".to_string()))),
                Poll::Ready(Ok(n)) => self.written += n,
                Poll::Ready(Err(e)) => return Poll::Ready(Err(Error::disconnected(format!("writing to the peer: {e}")))),
                Poll::Pending => return Poll::Pending,
            }
        }
        self.bytes.clear();
        self.written = 0;
        if self.bytes.capacity() > 16 * SMALL_BUFFER {
            self.bytes.shrink_to(SMALL_BUFFER);
        }
        if self.closed {
            return Poll::Ready(Ok(false));
        }
        self.writer = Some(cx.waker().clone());
        Poll::Pending
    }
}
