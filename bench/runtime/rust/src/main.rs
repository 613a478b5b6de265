//! The runtime benchmark's Rust side: the workloads of bench/runtime/cpp,
//! written against tolvane's generated modules and tolvane-runtime. Both
//! programs draw the same data from the same generator in the same order,
//! write the same messages and compute the same results; run.py compares
//! what they print.
//!
//!     runtime-bench-rust SCHEMA MESSAGES REPEATS SEED
//!
//! prints one "key value" line each: the three phases' CPU and wall time in
//! nanoseconds (write: build and serialize MESSAGES messages into one buffer;
//! read: read them back from it as a stream and walk every value; readonly:
//! read the largest of them in place REPEATS times), the written bytes' count
//! and FNV-1a hash, each phase's result, and the peak resident memory.

pub mod carsales_capnp {
    include!(concat!(env!("OUT_DIR"), "/carsales_capnp.rs"));
}
pub mod catrank_capnp {
    include!(concat!(env!("OUT_DIR"), "/catrank_capnp.rs"));
}
pub mod eval_capnp {
    include!(concat!(env!("OUT_DIR"), "/eval_capnp.rs"));
}

use capnp::message::{self, ReaderOptions, ReaderSegments};
use capnp::serialize;

/// splitmix64: the same sequence as the C++ side's Rng.
struct Rng {
    state: u64,
}

impl Rng {
    fn next(&mut self) -> u64 {
        self.state = self.state.wrapping_add(0x9e37_79b9_7f4a_7c15);
        let mut z = self.state;
        z = (z ^ (z >> 30)).wrapping_mul(0xbf58_476d_1ce4_e5b9);
        z = (z ^ (z >> 27)).wrapping_mul(0x94d0_49bb_1331_11eb);
        z ^ (z >> 31)
    }
    fn below(&mut self, n: u32) -> u32 {
        (self.next() % n as u64) as u32
    }
    fn unit(&mut self) -> f64 {
        (self.next() >> 11) as f64 * (1.0 / 9_007_199_254_740_992.0)
    }
}

#[repr(C)]
struct Timespec {
    tv_sec: i64,
    tv_nsec: i64,
}

extern "C" {
    fn clock_gettime(clock: i32, time: *mut Timespec) -> i32;
}

const CLOCK_MONOTONIC: i32 = 1;
const CLOCK_PROCESS_CPUTIME_ID: i32 = 2;

fn read_clock(clock: i32) -> u64 {
    let mut t = Timespec { tv_sec: 0, tv_nsec: 0 };
    // SAFETY: `t` is a valid timespec for the call to fill in.
    unsafe { clock_gettime(clock, &mut t) };
    t.tv_sec as u64 * 1_000_000_000 + t.tv_nsec as u64
}

#[derive(Clone, Copy)]
struct Clock {
    cpu_ns: u64,
    wall_ns: u64,
}

fn now() -> Clock {
    Clock { cpu_ns: read_clock(CLOCK_PROCESS_CPUTIME_ID), wall_ns: read_clock(CLOCK_MONOTONIC) }
}

fn print_phase(name: &str, start: Clock) {
    let end = now();
    println!("{name}_cpu_ns {}\n{name}_wall_ns {}", end.cpu_ns - start.cpu_ns, end.wall_ns - start.wall_ns);
}

fn fnv1a(bytes: &[u8]) -> u64 {
    let mut hash = 0xcbf2_9ce4_8422_2325u64;
    for &b in bytes {
        hash = (hash ^ b as u64).wrapping_mul(0x0100_0000_01b3);
    }
    hash
}

fn peak_kib() -> i64 {
    let status = std::fs::read_to_string("/proc/self/status").unwrap_or_default();
    status
        .lines()
        .find_map(|line| line.strip_prefix("VmHWM:"))
        .and_then(|rest| rest.trim().trim_end_matches("kB").trim().parse().ok())
        .unwrap_or(-1)
}

/// The segments of one framed message that lies in memory, read in place.
struct InPlace<'a> {
    segments: Vec<&'a [u8]>,
}

impl<'a> InPlace<'a> {
    fn new(bytes: &'a [u8]) -> InPlace<'a> {
        let word = |i: usize| u32::from_le_bytes(bytes[4 * i..4 * i + 4].try_into().unwrap()) as usize;
        let count = word(0) + 1;
        let mut at = (4 + 4 * count + 7) / 8 * 8;
        let mut segments = Vec::with_capacity(count);
        for i in 0..count {
            let len = word(1 + i) * 8;
            segments.push(&bytes[at..at + len]);
            at += len;
        }
        InPlace { segments }
    }
}

impl ReaderSegments for InPlace<'_> {
    fn get_segment(&self, id: u32) -> Option<&[u8]> {
        self.segments.get(id as usize).copied()
    }
    fn len(&self) -> usize {
        self.segments.len()
    }
}

/// One of the three workloads: builds a message's root from the generator
/// (giving a value the C++ side gives too) and walks a read one.
trait Workload {
    fn build(&mut self, rng: &mut Rng, message: &mut message::Builder) -> u64;
    fn walk<S: ReaderSegments>(&mut self, message: &message::Reader<S>) -> capnp::Result<u64>;
}

// ---------------------------------------------------------------------------
// carsales: a parking lot of 200 cars, valued car by car.

mod carsales {
    use super::Rng;
    use crate::carsales_capnp::{car, parking_lot, Color};

    const MAKES: [&str; 5] = ["Toyota", "GM", "Ford", "Honda", "Tesla"];
    const MODELS: [&str; 6] = ["Camry", "Prius", "Volt", "Accord", "Leaf", "Model S"];
    const CARS_PER_LOT: u32 = 200;

    fn random_car(rng: &mut Rng, mut car: car::Builder) {
        car.set_make(MAKES[rng.below(5) as usize]);
        car.set_model(MODELS[rng.below(6) as usize]);
        car.set_color(Color::try_from(rng.below(9) as u16).unwrap());
        car.set_seats(2 + rng.below(6) as u8);
        car.set_doors(2 + rng.below(3) as u8);
        {
            let mut wheels = car.reborrow().init_wheels(4);
            for i in 0..4 {
                let mut wheel = wheels.reborrow().get(i);
                wheel.set_diameter(25 + rng.below(15) as u16);
                wheel.set_air_pressure((30.0 + rng.unit() * 20.0) as f32);
                wheel.set_snow_tires(rng.below(16) == 0);
            }
        }
        car.set_length(170 + rng.below(150) as u16);
        car.set_width(48 + rng.below(36) as u16);
        car.set_height(54 + rng.below(48) as u16);
        let weight = car.reborrow().get_length() as u32 * car.reborrow().get_width() as u32 * car.reborrow().get_height() as u32 / 200;
        car.set_weight(weight);
        {
            let mut engine = car.reborrow().init_engine();
            engine.set_horsepower(100 * rng.below(400) as u16);
            engine.set_cylinders(4 + 2 * rng.below(3) as u8);
            engine.set_cc(800 + rng.below(10000));
            engine.set_uses_gas(true);
            engine.set_uses_electric(rng.below(2) == 1);
        }
        car.set_fuel_capacity((10.0 + rng.unit() * 30.0) as f32);
        let level = (rng.unit() * car.reborrow().get_fuel_capacity() as f64) as f32;
        car.set_fuel_level(level);
        car.set_has_power_windows(rng.below(2) == 1);
        car.set_has_power_steering(rng.below(2) == 1);
        car.set_has_cruise_control(rng.below(2) == 1);
        car.set_cup_holders(rng.below(12) as u8);
        car.set_has_nav_system(rng.below(2) == 1);
    }

    fn car_value(car: car::Reader) -> capnp::Result<u64> {
        let mut result = 0u64;
        result += car.get_seats() as u64 * 200;
        result += car.get_doors() as u64 * 350;
        let wheels = car.get_wheels()?;
        for i in 0..wheels.len() {
            let wheel = wheels.get(i);
            result += wheel.get_diameter() as u64 * wheel.get_diameter() as u64;
            result += if wheel.get_snow_tires() { 100 } else { 0 };
            result += wheel.get_air_pressure() as u64;
        }
        result += car.get_length() as u64 * car.get_width() as u64 * car.get_height() as u64 / 50;
        result += car.get_weight() as u64 / 10;
        let engine = car.get_engine()?;
        result += engine.get_horsepower() as u64 * 40;
        result += engine.get_cylinders() as u64 * 100;
        result += engine.get_cc() as u64 / 10;
        if engine.get_uses_electric() {
            result += if engine.get_uses_gas() { 5000 } else { 3000 };
        }
        result += (car.get_fuel_level() / car.get_fuel_capacity() * 100.0f32) as u64;
        result += if car.get_has_power_windows() { 100 } else { 0 };
        result += if car.get_has_power_steering() { 200 } else { 0 };
        result += if car.get_has_cruise_control() { 400 } else { 0 };
        result += if car.get_has_nav_system() { 2000 } else { 0 };
        result += car.get_cup_holders() as u64 * 25;
        result += car.get_color().map_or(0, |c| c as u64) * 7;
        result += (car.get_make()?.len() + car.get_model()?.len()) as u64;
        Ok(result)
    }

    pub struct Carsales;

    impl super::Workload for Carsales {
        fn build(&mut self, rng: &mut Rng, message: &mut capnp::message::Builder) -> u64 {
            let lot = message.init_root::<parking_lot::Builder>();
            let mut cars = lot.init_cars(CARS_PER_LOT);
            for i in 0..CARS_PER_LOT {
                random_car(rng, cars.reborrow().get(i));
            }
            0
        }
        fn walk<S: capnp::message::ReaderSegments>(&mut self, message: &capnp::message::Reader<S>) -> capnp::Result<u64> {
            let lot = message.get_root::<parking_lot::Reader>()?;
            let cars = lot.get_cars()?;
            let mut total = 0;
            for i in 0..cars.len() {
                total += car_value(cars.get(i))?;
            }
            Ok(total)
        }
    }
}

// ---------------------------------------------------------------------------
// catrank: search results whose scores move when the snippet starts with a
// cat or a dog.

mod catrank {
    use super::Rng;
    use crate::catrank_capnp::search_result_list;

    const WORDS: [&str; 13] =
        ["foo ", "bar ", "baz ", "qux ", "quux ", "corge ", "grault ", "garply ", "waldo ", "fred ", "plugh ", "xyzzy ", "thud "];

    fn push(buffer: &mut [u8; 512], length: &mut usize, bytes: &[u8]) {
        buffer[*length..*length + bytes.len()].copy_from_slice(bytes);
        *length += bytes.len();
    }

    pub struct Catrank;

    impl super::Workload for Catrank {
        fn build(&mut self, rng: &mut Rng, message: &mut capnp::message::Builder) -> u64 {
            let list = message.init_root::<search_result_list::Builder>();
            let count = 200 + rng.below(200);
            let mut results = list.init_results(count);
            let mut buffer = [0u8; 512];
            for i in 0..count {
                let mut result = results.reborrow().get(i);
                result.set_score(1000.0 - i as f64 + rng.unit());
                let mut length = 0;
                push(&mut buffer, &mut length, b"http://example.com/");
                let letters = 5 + rng.below(10);
                for _ in 0..letters {
                    push(&mut buffer, &mut length, &[b'a' + rng.below(26) as u8]);
                }
                result.set_url(capnp::text::Reader(&buffer[..length]));
                length = 0;
                let prefix: &[u8] = match rng.below(8) {
                    0 => b"cat ",
                    1 => b"dog ",
                    _ => b"",
                };
                push(&mut buffer, &mut length, prefix);
                let words = 10 + rng.below(20);
                for _ in 0..words {
                    push(&mut buffer, &mut length, WORDS[rng.below(13) as usize].as_bytes());
                }
                result.set_snippet(capnp::text::Reader(&buffer[..length]));
            }
            0
        }
        fn walk<S: capnp::message::ReaderSegments>(&mut self, message: &capnp::message::Reader<S>) -> capnp::Result<u64> {
            let list = message.get_root::<search_result_list::Reader>()?;
            let results = list.get_results()?;
            let mut score_sum = 0.0f64;
            let mut text_sum = 0u64;
            for i in 0..results.len() {
                let result = results.get(i);
                let mut score = result.get_score();
                let url = result.get_url()?.as_bytes();
                let snippet = result.get_snippet()?.as_bytes();
                if snippet.starts_with(b"cat ") {
                    score *= 10000.0;
                }
                if snippet.starts_with(b"dog ") {
                    score /= 10000.0;
                }
                score_sum += score;
                text_sum += (url.len() + snippet.len()) as u64 + url[url.len() - 1] as u64 + snippet[0] as u64;
            }
            Ok(score_sum.to_bits() ^ text_sum)
        }
    }
}

// ---------------------------------------------------------------------------
// eval: a random arithmetic expression, built with its value and evaluated.

mod eval {
    use super::Rng;
    use crate::eval_capnp::{expression, Operation};

    fn apply(op: Operation, left: i32, right: i32) -> i32 {
        match op {
            Operation::Add => left.wrapping_add(right),
            Operation::Subtract => left.wrapping_sub(right),
            Operation::Multiply => left.wrapping_mul(right),
            Operation::Divide => {
                if right == 0 || (left == i32::MIN && right == -1) {
                    0
                } else {
                    left / right
                }
            }
            Operation::Modulus => {
                if right == 0 || (left == i32::MIN && right == -1) {
                    0
                } else {
                    left % right
                }
            }
        }
    }

    fn random_expression(rng: &mut Rng, mut exp: expression::Builder, depth: u32) -> i32 {
        let op = Operation::try_from(rng.below(5) as u16).unwrap();
        exp.set_op(op);
        let left = if rng.below(8) < depth {
            let value = rng.below(128) as i32 + 1;
            exp.reborrow().get_left().set_value(value);
            value
        } else {
            random_expression(rng, exp.reborrow().get_left().init_expression(), depth + 1)
        };
        let right = if rng.below(8) < depth {
            let value = rng.below(128) as i32 + 1;
            exp.reborrow().get_right().set_value(value);
            value
        } else {
            random_expression(rng, exp.reborrow().get_right().init_expression(), depth + 1)
        };
        apply(op, left, right)
    }

    fn evaluate(exp: expression::Reader) -> capnp::Result<i32> {
        let left = match exp.get_left().which()? {
            expression::left::Value(value) => value,
            expression::left::Expression(e) => evaluate(e?)?,
        };
        let right = match exp.get_right().which()? {
            expression::right::Value(value) => value,
            expression::right::Expression(e) => evaluate(e?)?,
        };
        Ok(apply(exp.get_op()?, left, right))
    }

    pub struct Eval;

    impl super::Workload for Eval {
        fn build(&mut self, rng: &mut Rng, message: &mut capnp::message::Builder) -> u64 {
            random_expression(rng, message.init_root::<expression::Builder>(), 0) as u32 as u64
        }
        fn walk<S: capnp::message::ReaderSegments>(&mut self, message: &capnp::message::Reader<S>) -> capnp::Result<u64> {
            Ok(evaluate(message.get_root::<expression::Reader>()?)? as u32 as u64)
        }
    }
}

// ---------------------------------------------------------------------------

fn run<W: Workload>(mut workload: W, messages: usize, repeats: usize, seed: u64) -> capnp::Result<()> {
    let mut rng = Rng { state: seed };

    let mut out: Vec<u8> = Vec::new();
    let mut ends = Vec::new();
    let mut written = 0u64;
    let start = now();
    for _ in 0..messages {
        let mut message = message::Builder::new_default();
        written = written.wrapping_add(workload.build(&mut rng, &mut message));
        serialize::write_message(&mut out, &message)?;
        ends.push(out.len());
    }
    print_phase("write", start);
    // The written bytes in a buffer of their own size, as a reader receives
    // them (where the writer's growing buffer put them does not weigh on
    // the reading).
    let received = out.to_vec();
    drop(out);
    let out = received;

    let mut read = 0u64;
    let start = now();
    {
        let mut input: &[u8] = &out;
        for _ in 0..messages {
            let reader = serialize::read_message(&mut input, ReaderOptions::new())?;
            read = read.wrapping_add(workload.walk(&reader)?);
        }
    }
    print_phase("read", start);

    let (mut largest, mut largest_size) = (0, 0);
    for i in 0..messages {
        let size = ends[i] - if i == 0 { 0 } else { ends[i - 1] };
        if size > largest_size {
            (largest, largest_size) = (i, size);
        }
    }
    let from = if largest == 0 { 0 } else { ends[largest - 1] };
    let words: Vec<capnp::Word> = capnp_words(&out[from..from + largest_size]);
    let bytes = capnp::Word::words_to_bytes(&words);
    let mut again = 0u64;
    let start = now();
    for _ in 0..repeats {
        let reader = message::Reader::new(InPlace::new(bytes), ReaderOptions::new());
        again = again.wrapping_add(workload.walk(&reader)?);
    }
    print_phase("readonly", start);

    println!("bytes {}\nhash {:016x}", out.len(), fnv1a(&out));
    println!("result_write {written}\nresult_read {read}\nresult_readonly {again}");
    println!("peak_kib {}", peak_kib());
    Ok(())
}

/// `bytes` copied into words, so that the message read in place is aligned
/// as the C++ side's is.
fn capnp_words(bytes: &[u8]) -> Vec<capnp::Word> {
    bytes
        .chunks(8)
        .map(|c| {
            let mut b = [0u8; 8];
            b[..c.len()].copy_from_slice(c);
            capnp::word(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7])
        })
        .collect()
}

fn main() {
    let args: Vec<String> = std::env::args().collect();
    if args.len() != 5 {
        eprintln!("usage: {} carsales|catrank|eval MESSAGES REPEATS SEED", args[0]);
        std::process::exit(2);
    }
    let number = |s: &str| -> u64 {
        s.parse().unwrap_or_else(|_| {
            eprintln!("not a number: {s}");
            std::process::exit(2)
        })
    };
    let (messages, repeats, seed) = (number(&args[2]) as usize, number(&args[3]) as usize, number(&args[4]));
    if messages == 0 {
        eprintln!("MESSAGES must be at least 1");
        std::process::exit(2);
    }
    let outcome = match args[1].as_str() {
        "carsales" => run(carsales::Carsales, messages, repeats, seed),
        "catrank" => run(catrank::Catrank, messages, repeats, seed),
        "eval" => run(eval::Eval, messages, repeats, seed),
        other => {
            eprintln!("unknown workload {other}");
            std::process::exit(2);
        }
    };
    if let Err(e) = outcome {
        eprintln!("runtime-bench-rust: {e}");
        std::process::exit(1);
    }
}
