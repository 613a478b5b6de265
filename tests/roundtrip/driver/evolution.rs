//! A struct that grew: messages of the older schema read by the newer code,
//! and messages of the newer schema read by the older code.

use crate::harness::{check, check_bits, check_text, finish, new_message, open, show, Case, Outcome};
use crate::evolution_v1_capnp as v1;
use crate::evolution_v2_capnp as v2;

pub fn cases() -> Vec<Case> {
    vec![
        Case { name: "old_to_new", write: write_old, read: read_as_new, show: show!(v1::envelope::Reader<'_>) },
        Case { name: "new_to_old", write: write_new, read: read_as_old, show: show!(v1::envelope::Reader<'_>) },
    ]
}

fn write_old() -> Outcome<Vec<u8>> {
    let mut message = new_message!();
    let mut e = message.init_root::<v1::envelope::Builder>();
    {
        let mut records = e.reborrow().init_records(2);
        let mut r = records.reborrow().get(0);
        r.set_id(1);
        r.set_name("one");
        r.reborrow().init_flags(2).set(1, true);
        records.reborrow().get(1).set_id(2);
    }
    let mut single = e.init_single();
    single.set_id(3);
    single.set_name("three");
    finish!(message)
}

fn read_as_new(bytes: &[u8]) -> Outcome<()> {
    let message = open!(bytes);
    let e = message.get_root::<v2::envelope::Reader>()?;
    check!(e.get_count(), 3);
    let records = e.get_records()?;
    check!(records.len(), 2);
    let r = records.get(0);
    check!(r.get_id(), 1);
    check_text!(r.get_name(), "one");
    let flags = r.get_flags()?;
    check!((flags.len(), flags.get(0), flags.get(1)), (2, false, true));
    // The fields the older schema did not have read as their defaults.
    check!(r.get_score(), 7);
    check!(r.has_tags(), false);
    check!(r.get_tags()?.len(), 0);
    check_bits!(r.get_ratio(), 0.5f32);
    let r = records.get(1);
    check!((r.get_id(), r.get_score(), r.has_name()), (2, 7, false));
    let s = e.get_single()?;
    check!((s.get_id(), s.get_score()), (3, 7));
    check_text!(s.get_name(), "three");
    check_bits!(s.get_ratio(), 0.5f32);
    Ok(())
}

fn write_new() -> Outcome<Vec<u8>> {
    let mut message = new_message!();
    let mut e = message.init_root::<v2::envelope::Builder>();
    e.set_count(9);
    {
        let mut records = e.reborrow().init_records(2);
        let mut r = records.reborrow().get(0);
        r.set_id(1);
        r.set_name("one");
        r.set_score(-9);
        r.set_ratio(0.0);
        let mut tags = r.init_tags(1);
        tags.set(0, "new".into());
        let mut r = records.reborrow().get(1);
        r.set_id(2);
        r.reborrow().init_flags(1).set(0, true);
    }
    let mut single = e.init_single();
    single.set_id(3);
    single.set_score(i64::MAX);
    finish!(message)
}

fn read_as_old(bytes: &[u8]) -> Outcome<()> {
    let message = open!(bytes);
    let e = message.get_root::<v1::envelope::Reader>()?;
    let records = e.get_records()?;
    check!(records.len(), 2);
    check!(records.get(0).get_id(), 1);
    check_text!(records.get(0).get_name(), "one");
    check!(records.get(0).has_flags(), false);
    check!(records.get(1).get_id(), 2);
    let flags = records.get(1).get_flags()?;
    check!((flags.len(), flags.get(0)), (1, true));
    check!(e.get_single()?.get_id(), 3);
    check!(e.get_single()?.has_name(), false);
    Ok(())
}
