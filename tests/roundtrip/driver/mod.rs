//! The fixture round trips: every case writes one message through generated
//! builders and reads one through generated readers (see harness.rs for the
//! command line, roundtrip.sh for what is compared).

mod annotations;
mod defaults;
mod evolution;
mod generics;
mod unions;
mod values;
mod vesk;

pub fn main() {
    if std::env::args().nth(1).as_deref() == Some("annotations") {
        return annotations::run();
    }
    let mut all = Vec::new();
    all.extend(values::cases());
    all.extend(unions::cases());
    all.extend(defaults::cases());
    all.extend(generics::cases());
    all.extend(evolution::cases());
    all.extend(vesk::cases());
    crate::harness::run(all);
}
