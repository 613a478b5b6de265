//! Sockets whose reads, writes and accepts wait in the event loop: TCP and
//! Unix, named by one address text as the C++ library names them,
//! `HOST:PORT` (`*:PORT` for every local address) or `unix:PATH`.

use core::future::poll_fn;
use core::task::{Context, Poll};
use std::io::{self, Read, Write};
use std::net::{TcpListener, TcpStream, ToSocketAddrs};
use std::os::unix::io::AsRawFd;
use std::os::unix::net::{UnixListener, UnixStream};

use super::{wait_for, Interest};

/// A connected socket.
pub enum Stream {
    Tcp(TcpStream),
    Unix(UnixStream),
}

/// A listening socket.
pub enum Listener {
    Tcp(TcpListener),
    Unix(UnixListener),
}

enum Address<'a> {
    Unix(&'a str),
    Tcp(String),
}

fn parse(address: &str) -> io::Result<Address<'_>> {
    if let Some(path) = address.strip_prefix("unix:") {
        if path.is_empty() {
            return Err(io::Error::new(io::ErrorKind::InvalidInput, "unix: needs a socket path after it"));
        }
        return Ok(Address::Unix(path));
    }
    let tcp = match address.strip_prefix("*:") {
        Some(port) => format!("0.0.0.0:{port}"),
        None if address == "*" => "0.0.0.0:0".to_string(),
        None if !address.contains(':') => format!("{address}:0"),
        None => address.to_string(),
    };
    Ok(Address::Tcp(tcp))
}

/// Connects to `address` (`HOST:PORT` or `unix:PATH`).
pub fn connect(address: &str) -> io::Result<Stream> {
    let stream = match parse(address)? {
        Address::Unix(path) => Stream::Unix(UnixStream::connect(path)?),
        Address::Tcp(tcp) => {
            let stream = TcpStream::connect(tcp)?;
            stream.set_nodelay(true)?;
            Stream::Tcp(stream)
        }
    };
    stream.set_nonblocking()?;
    Ok(stream)
}

/// Listens on `address` (`HOST:PORT`, `*:PORT`, `HOST` for a port the
/// system chooses, or `unix:PATH`).
pub fn listen(address: &str) -> io::Result<Listener> {
    let listener = match parse(address)? {
        Address::Unix(path) => Listener::Unix(UnixListener::bind(path)?),
        Address::Tcp(tcp) => {
            let addrs: Vec<_> = tcp.to_socket_addrs()?.collect();
            Listener::Tcp(TcpListener::bind(&addrs[..])?)
        }
    };
    match &listener {
        Listener::Tcp(l) => l.set_nonblocking(true)?,
        Listener::Unix(l) => l.set_nonblocking(true)?,
    }
    Ok(listener)
}

impl Listener {
    /// The TCP port listened on; 0 for a Unix socket.
    pub fn port(&self) -> u16 {
        match self {
            Listener::Tcp(l) => l.local_addr().map_or(0, |a| a.port()),
            Listener::Unix(_) => 0,
        }
    }

    fn fd(&self) -> i32 {
        match self {
            Listener::Tcp(l) => l.as_raw_fd(),
            Listener::Unix(l) => l.as_raw_fd(),
        }
    }

    fn try_accept(&self) -> io::Result<Stream> {
        let stream = match self {
            Listener::Tcp(l) => {
                let (s, _) = l.accept()?;
                s.set_nodelay(true)?;
                Stream::Tcp(s)
            }
            Listener::Unix(l) => Stream::Unix(l.accept()?.0),
        };
        stream.set_nonblocking()?;
        Ok(stream)
    }

    /// The next connection.
    pub async fn accept(&self) -> io::Result<Stream> {
        poll_fn(|cx| retry(self.try_accept(), self.fd(), Interest::Read, cx)).await
    }
}

/// The outcome of a non-blocking operation, or Pending after registering
/// the task to be woken when `fd` is ready again.
fn retry<T>(result: io::Result<T>, fd: i32, interest: Interest, cx: &mut Context<'_>) -> Poll<io::Result<T>> {
    match result {
        Err(e) if e.kind() == io::ErrorKind::WouldBlock => {
            wait_for(fd, interest, cx.waker());
            Poll::Pending
        }
        Err(e) if e.kind() == io::ErrorKind::Interrupted => {
            cx.waker().wake_by_ref();
            Poll::Pending
        }
        other => Poll::Ready(other),
    }
}

impl Stream {
    fn set_nonblocking(&self) -> io::Result<()> {
        match self {
            Stream::Tcp(s) => s.set_nonblocking(true),
            Stream::Unix(s) => s.set_nonblocking(true),
        }
    }

    fn fd(&self) -> i32 {
        match self {
            Stream::Tcp(s) => s.as_raw_fd(),
            Stream::Unix(s) => s.as_raw_fd(),
        }
    }

    /// Reads what is there into `buf` (0 at the end of the stream), or
    /// waits for something to read.
    pub fn poll_read(&self, cx: &mut Context<'_>, buf: &mut [u8]) -> Poll<io::Result<usize>> {
        let result = match self {
            Stream::Tcp(s) => (&*s).read(buf),
            Stream::Unix(s) => (&*s).read(buf),
        };
        retry(result, self.fd(), Interest::Read, cx)
    }

    /// Writes what fits from `buf`, or waits for room.
    pub fn poll_write(&self, cx: &mut Context<'_>, buf: &[u8]) -> Poll<io::Result<usize>> {
        let result = match self {
            Stream::Tcp(s) => (&*s).write(buf),
            Stream::Unix(s) => (&*s).write(buf),
        };
        retry(result, self.fd(), Interest::Write, cx)
    }

    pub async fn read(&self, buf: &mut [u8]) -> io::Result<usize> {
        poll_fn(|cx| self.poll_read(cx, buf)).await
    }

    pub async fn write_all(&self, mut buf: &[u8]) -> io::Result<()> {
        while !buf.is_empty() {
            let n = poll_fn(|cx| self.poll_write(cx, buf)).await?;
            if n == 0 {
                return Err(io::ErrorKind::WriteZero.into());
            }
            buf = &buf[n..];
        }
        Ok(())
    }

    /// Ends this side's writing: the peer reads the end of the stream, and
    /// can still write.
    pub fn shutdown_write(&self) {
        let _ = match self {
            Stream::Tcp(s) => s.shutdown(std::net::Shutdown::Write),
            Stream::Unix(s) => s.shutdown(std::net::Shutdown::Write),
        };
    }

    /// Shuts down both directions: the peer reads the end of the stream.
    pub fn shutdown(&self) {
        let _ = match self {
            Stream::Tcp(s) => s.shutdown(std::net::Shutdown::Both),
            Stream::Unix(s) => s.shutdown(std::net::Shutdown::Both),
        };
    }
}

impl From<TcpStream> for Stream {
    /// A connected TCP socket, made non-blocking.
    fn from(stream: TcpStream) -> Stream {
        let _ = stream.set_nodelay(true);
        let stream = Stream::Tcp(stream);
        let _ = stream.set_nonblocking();
        stream
    }
}

impl From<UnixStream> for Stream {
    /// A connected Unix socket, made non-blocking.
    fn from(stream: UnixStream) -> Stream {
        let stream = Stream::Unix(stream);
        let _ = stream.set_nonblocking();
        stream
    }
}
