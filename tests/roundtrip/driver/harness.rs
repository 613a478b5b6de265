//! What every round-trip driver shares: the failure type, the checks, the
//! message helpers, the case table and the command line
//!
//!     driver write CASE > message.bin     (then: capnp convert binary:text)
//!     driver read CASE < message.bin      (made by: capnp convert text:binary)
//!     driver show CASE < message.bin      ({:?} of its root, then {:#?})
//!     driver list                         (the case names, one a line)
//!
//! The fixture driver (tests/roundtrip/driver) and the random-schema round
//! trips (tests/random_schema) declare it as the module `crate::harness`.

#![allow(unused_macros, unused_imports, dead_code)]

use std::io::{Read, Write};

/// A failed check or a runtime error, with where it happened.
pub struct Fail(pub String);

impl From<capnp::Error> for Fail {
    fn from(e: capnp::Error) -> Self {
        Fail(format!("capnp error: {}", e))
    }
}
impl From<capnp::NotInSchema> for Fail {
    fn from(e: capnp::NotInSchema) -> Self {
        Fail(format!("not in schema: {}", e))
    }
}
impl From<core::str::Utf8Error> for Fail {
    fn from(e: core::str::Utf8Error) -> Self {
        Fail(format!("not UTF-8: {}", e))
    }
}
impl From<std::io::Error> for Fail {
    fn from(e: std::io::Error) -> Self {
        Fail(format!("i/o error: {}", e))
    }
}

pub type Outcome<T> = Result<T, Fail>;

/// check!(actual, expected): equal values, else a failure naming the line.
macro_rules! check {
    ($actual:expr, $expected:expr) => {{
        let actual = $actual;
        let expected = $expected;
        if actual != expected {
            return Err($crate::harness::Fail(format!(
                "{}:{}: {} is {:?}, expected {:?}",
                file!(),
                line!(),
                stringify!($actual),
                actual,
                expected
            )));
        }
    }};
}
pub(crate) use check;

/// check_bits!(actual, expected): floats equal bit for bit (-0.0 is not
/// 0.0); any NaN matches any NaN.
macro_rules! check_bits {
    ($actual:expr, $expected:expr) => {{
        let actual = $actual;
        let expected = $expected;
        if !(actual.to_bits() == expected.to_bits() || (actual.is_nan() && expected.is_nan())) {
            return Err($crate::harness::Fail(format!(
                "{}:{}: {} is {:?} ({:#x}), expected {:?} ({:#x})",
                file!(),
                line!(),
                stringify!($actual),
                actual,
                actual.to_bits(),
                expected,
                expected.to_bits()
            )));
        }
    }};
}
pub(crate) use check_bits;

/// check_text!(reader result, "text"): a Text field, read and compared.
macro_rules! check_text {
    ($actual:expr, $expected:expr) => {{
        let text: &str = $actual?.to_str()?;
        $crate::harness::check!(text, $expected);
    }};
}
pub(crate) use check_text;

/// A new message: `new_message!()`.
macro_rules! new_message {
    () => {
        capnp::message::Builder::new_default()
    };
}
pub(crate) use new_message;

/// The bytes of a built message in the standard stream framing.
macro_rules! finish {
    ($message:expr) => {{
        let mut out: Vec<u8> = Vec::new();
        capnp::serialize::write_message(&mut out, &$message)?;
        Ok(out)
    }};
}
pub(crate) use finish;

/// A message read from bytes: `let message = open!(bytes);`.
macro_rules! open {
    ($bytes:expr) => {{
        let mut bytes: &[u8] = $bytes;
        capnp::serialize::read_message(&mut bytes, capnp::message::ReaderOptions::new())?
    }};
}
pub(crate) use open;

/// show!(ReaderType): a case's printer, which reads a message's root as
/// `ReaderType` and gives its `{:?}` (or, pretty, its `{:#?}`).
macro_rules! show {
    ($reader:ty) => {
        |bytes: &[u8], pretty: bool| -> $crate::harness::Outcome<String> {
            let message = $crate::harness::open!(bytes);
            let root = message.get_root::<$reader>()?;
            Ok(if pretty { format!("{:#?}", root) } else { format!("{:?}", root) })
        }
    };
}
pub(crate) use show;

/// One case: a writer that returns the message's bytes, a reader that
/// checks the values of a message given as bytes, and a printer of a
/// message's root as the type capnp prints it with.
pub struct Case {
    pub name: &'static str,
    pub write: fn() -> Outcome<Vec<u8>>,
    pub read: fn(&[u8]) -> Outcome<()>,
    pub show: fn(&[u8], bool) -> Outcome<String>,
}

/// Runs the command line over the cases.
pub fn run(cases: Vec<Case>) {
    let args: Vec<String> = std::env::args().collect();
    let usage = "usage: driver list | write CASE | read CASE | show CASE";
    let (command, name) = match args.as_slice() {
        [_, command] => (command.as_str(), ""),
        [_, command, name] => (command.as_str(), name.as_str()),
        _ => {
            eprintln!("{}", usage);
            std::process::exit(2);
        }
    };
    if command == "list" {
        for case in &cases {
            println!("{}", case.name);
        }
        return;
    }
    let Some(case) = cases.iter().find(|case| case.name == name) else {
        eprintln!("no case named {:?}", name);
        std::process::exit(2);
    };
    let result = match command {
        "write" => (case.write)().and_then(|bytes| Ok(std::io::stdout().write_all(&bytes)?)),
        "read" => {
            let mut bytes = Vec::new();
            std::io::stdin().read_to_end(&mut bytes).map_err(Fail::from).and_then(|_| (case.read)(&bytes))
        }
        // One line (Debug escapes every line break), then the pretty form.
        "show" => {
            let mut bytes = Vec::new();
            std::io::stdin().read_to_end(&mut bytes).map_err(Fail::from).and_then(|_| {
                let text = format!("{}\n{}\n", (case.show)(&bytes, false)?, (case.show)(&bytes, true)?);
                Ok(std::io::stdout().write_all(text.as_bytes())?)
            })
        }
        _ => {
            eprintln!("{}", usage);
            std::process::exit(2);
        }
    };
    if let Err(Fail(message)) = result {
        eprintln!("{} {}: {}", command, name, message);
        std::process::exit(1);
    }
}
