//! Generic structs with bound and unbound parameters; AnyPointer set to a
//! struct and read back as that struct. The reference tool prints and parses
//! these messages through view structs of the same layout (generics.capnp).

use crate::harness::{check, check_text, finish, new_message, open, show, Case, Fail, Outcome};
use crate::generics_capnp::{box_, holder, item, pair};

pub fn cases() -> Vec<Case> {
    vec![
        Case { name: "generics", write: write_generics, read: read_generics, show: show!(crate::generics_capnp::holder_view::Reader<'_>) },
        Case { name: "generic_root", write: write_generic_root, read: read_generic_root, show: show!(crate::generics_capnp::item_box::Reader<'_>) },
    ]
}

fn fill_item(mut i: item::Builder<'_>, id: u32, name: &str) {
    i.set_id(id);
    i.set_name(name);
}

fn item_values(i: item::Reader<'_>) -> Outcome<(u32, String)> {
    Ok((i.get_id(), i.get_name()?.to_str()?.to_string()))
}

fn write_generics() -> Outcome<Vec<u8>> {
    let mut message = new_message!();
    let mut h = message.init_root::<holder::Builder>();
    {
        let mut b = h.reborrow().init_text_box();
        b.set_value("boxed text")?;
        b.set_label("text box");
        b.set_count(1);
    }
    {
        let mut b = h.reborrow().init_item_box();
        fill_item(b.reborrow().init_value(), 7, "seven");
        b.set_count(2);
    }
    {
        let mut p = h.reborrow().init_pair();
        p.set_first("first")?;
        p.set_second(&[1u16, 65535][..])?;
        p.set_right(&[9u16][..])?;
    }
    {
        let mut outer = h.reborrow().init_boxed();
        outer.set_count(3);
        let mut inner = outer.init_value();
        inner.set_label("inner");
        fill_item(inner.init_value(), 8, "eight");
    }
    {
        let mut pairs = h.reborrow().init_pairs(2);
        let mut p = pairs.reborrow().get(0);
        p.set_first(&[0u8, 1][..])?;
        fill_item(p.reborrow().init_second(), 1, "one");
        p.set_left(&[2u8][..])?;
        fill_item(pairs.reborrow().get(1).init_right(), 3, "three");
    }
    {
        let mut unbound = h.reborrow().init_unbound();
        unbound.set_label("unbound");
        fill_item(unbound.init_value().init_as::<item::Builder>(), 4, "four");
    }
    fill_item(h.reborrow().init_any().init_as::<item::Builder>(), 5, "five");
    h.reborrow().init_any_text().set_as::<capnp::text::Owned, _>("any text")?;
    check!(h.reborrow().get_any_null().is_null(), true);
    // Read back through the builder before writing.
    check!(item_values(h.reborrow().get_any().get_as::<item::Builder>()?.into_reader())?, (5, "five".to_string()));
    finish!(message)
}

fn read_generics(bytes: &[u8]) -> Outcome<()> {
    let message = open!(bytes);
    let h = message.get_root::<holder::Reader>()?;
    let b = h.get_text_box()?;
    check_text!(b.get_value(), "boxed text");
    check_text!(b.get_label(), "text box");
    check!(b.get_count(), 1);
    let b = h.get_item_box()?;
    check!(item_values(b.get_value()?)?, (7, "seven".to_string()));
    check!(b.has_label(), false);
    check!(b.get_count(), 2);
    let p = h.get_pair()?;
    check_text!(p.get_first(), "first");
    let second = p.get_second()?;
    check!((second.len(), second.get(0), second.get(1)), (2, 1, 65535));
    match p.which()? {
        pair::Which::Right(right) => {
            let right = right?;
            check!((right.len(), right.get(0)), (1, 9));
        }
        _ => return Err(Fail("pair: not right".into())),
    }
    let outer = h.get_boxed()?;
    check!(outer.get_count(), 3);
    let inner = outer.get_value()?;
    check_text!(inner.get_label(), "inner");
    check!(item_values(inner.get_value()?)?, (8, "eight".to_string()));
    let pairs = h.get_pairs()?;
    check!(pairs.len(), 2);
    check!(pairs.get(0).get_first()?, &[0u8, 1][..]);
    check!(item_values(pairs.get(0).get_second()?)?, (1, "one".to_string()));
    match pairs.get(0).which()? {
        pair::Which::Left(left) => check!(left?, &[2u8][..]),
        _ => return Err(Fail("pairs[0]: not left".into())),
    }
    check!(pairs.get(1).has_first(), false);
    match pairs.get(1).which()? {
        pair::Which::Right(right) => check!(item_values(right?)?, (3, "three".to_string())),
        _ => return Err(Fail("pairs[1]: not right".into())),
    }
    let unbound = h.get_unbound()?;
    check_text!(unbound.get_label(), "unbound");
    check!(item_values(unbound.get_value()?.get_as::<item::Reader>()?)?, (4, "four".to_string()));
    check!(h.get_any().is_null(), false);
    check!(item_values(h.get_any().get_as::<item::Reader>()?)?, (5, "five".to_string()));
    check_text!(h.get_any_text().get_as::<capnp::text::Reader>(), "any text");
    check!(h.get_any_null().is_null(), true);
    check!(h.has_any_null(), false);
    Ok(())
}

fn write_generic_root() -> Outcome<Vec<u8>> {
    let mut message = new_message!();
    let mut b = message.init_root::<box_::Builder<item::Owned>>();
    fill_item(b.reborrow().init_value(), 42, "root item");
    b.set_label("generic root");
    b.set_count(u16::MAX);
    finish!(message)
}

fn read_generic_root(bytes: &[u8]) -> Outcome<()> {
    let message = open!(bytes);
    let b = message.get_root::<box_::Reader<item::Owned>>()?;
    check!(item_values(b.get_value()?)?, (42, "root item".to_string()));
    check_text!(b.get_label(), "generic root");
    check!(b.get_count(), u16::MAX);
    Ok(())
}
