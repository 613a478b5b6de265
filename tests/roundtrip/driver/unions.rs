//! Unions (each member set in turn, which read back), groups, unions inside
//! groups, and group initialisers that clear exactly their group.

use crate::harness::{check, check_bits, check_text, finish, new_message, open, show, Case, Fail, Outcome};
use crate::unions_capnp::{grouped, shape, Colour};

/// The members of Shape's union, in order.
const MEMBERS: [&str; 10] = ["none", "flag", "count", "ratio", "colour", "label", "blob", "points", "point", "circle"];

pub fn cases() -> Vec<Case> {
    vec![
        Case { name: "union_none", write: || write_shape(0), read: |b| read_shape(b, 0), show: show!(shape::Reader<'_>) },
        Case { name: "union_flag", write: || write_shape(1), read: |b| read_shape(b, 1), show: show!(shape::Reader<'_>) },
        Case { name: "union_count", write: || write_shape(2), read: |b| read_shape(b, 2), show: show!(shape::Reader<'_>) },
        Case { name: "union_ratio", write: || write_shape(3), read: |b| read_shape(b, 3), show: show!(shape::Reader<'_>) },
        Case { name: "union_colour", write: || write_shape(4), read: |b| read_shape(b, 4), show: show!(shape::Reader<'_>) },
        Case { name: "union_label", write: || write_shape(5), read: |b| read_shape(b, 5), show: show!(shape::Reader<'_>) },
        Case { name: "union_blob", write: || write_shape(6), read: |b| read_shape(b, 6), show: show!(shape::Reader<'_>) },
        Case { name: "union_points", write: || write_shape(7), read: |b| read_shape(b, 7), show: show!(shape::Reader<'_>) },
        Case { name: "union_point", write: || write_shape(8), read: |b| read_shape(b, 8), show: show!(shape::Reader<'_>) },
        Case { name: "union_circle", write: || write_shape(9), read: |b| read_shape(b, 9), show: show!(shape::Reader<'_>) },
        Case { name: "group_fill", write: write_group_fill, read: read_group_fill, show: show!(grouped::Reader<'_>) },
        Case { name: "group_init", write: write_group_init, read: read_group_init, show: show!(grouped::Reader<'_>) },
        Case { name: "group_mode_named", write: write_group_named, read: read_group_named, show: show!(grouped::Reader<'_>) },
    ]
}

fn set_member(mut s: shape::Builder<'_>, member: usize) -> Outcome<()> {
    match member {
        0 => s.set_none(()),
        1 => s.set_flag(true),
        2 => s.set_count(-1),
        3 => s.set_ratio(-0.5),
        4 => s.set_colour(Colour::Blue),
        5 => s.set_label("a label"),
        6 => s.set_blob(&[0, 7, 0]),
        7 => {
            let mut points = s.init_points(2);
            points.reborrow().get(0).set_x(1);
            points.reborrow().get(1).set_y(-2);
        }
        8 => {
            let mut p = s.init_point();
            p.set_x(i32::MAX);
            p.set_y(i32::MIN);
        }
        9 => {
            // Only the centre: the radius and tag overlap the members set
            // before and must read as zero after the group's initialiser.
            let mut centre = s.init_circle().init_centre();
            centre.set_x(5);
            centre.set_y(6);
        }
        _ => return Err(Fail(format!("no member {}", member))),
    }
    Ok(())
}

fn write_shape(member: usize) -> Outcome<Vec<u8>> {
    let mut message = new_message!();
    let mut s = message.init_root::<shape::Builder>();
    s.set_name(MEMBERS[member]);
    s.set_after(0xbeef);
    // Another member first, whose bits the chosen one must replace: every
    // member but the last overwrites a count of all ones; the circle
    // overwrites a ratio.
    if member == 9 {
        s.set_ratio(f64::from_bits(u64::MAX >> 1));
        s.set_count(-1);
    } else {
        s.set_count(-1);
    }
    set_member(s.reborrow(), member)?;
    check!(which_index_builder(s.reborrow())?, member);
    finish!(message)
}

fn which_index_builder(s: shape::Builder<'_>) -> Outcome<usize> {
    Ok(match s.which()? {
        shape::Which::None(()) => 0,
        shape::Which::Flag(_) => 1,
        shape::Which::Count(_) => 2,
        shape::Which::Ratio(_) => 3,
        shape::Which::Colour(_) => 4,
        shape::Which::Label(_) => 5,
        shape::Which::Blob(_) => 6,
        shape::Which::Points(_) => 7,
        shape::Which::Point(_) => 8,
        shape::Which::Circle(_) => 9,
    })
}

fn read_shape(bytes: &[u8], member: usize) -> Outcome<()> {
    let message = open!(bytes);
    let s = message.get_root::<shape::Reader>()?;
    check_text!(s.get_name(), MEMBERS[member]);
    check!(s.get_after(), 0xbeef);
    let index = match s.which()? {
        shape::Which::None(()) => 0,
        shape::Which::Flag(v) => {
            check!(v, true);
            1
        }
        shape::Which::Count(v) => {
            check!(v, -1);
            2
        }
        shape::Which::Ratio(v) => {
            check_bits!(v, -0.5f64);
            3
        }
        shape::Which::Colour(v) => {
            check!(v?, Colour::Blue);
            4
        }
        shape::Which::Label(v) => {
            check_text!(v, "a label");
            5
        }
        shape::Which::Blob(v) => {
            check!(v?, &[0u8, 7, 0][..]);
            6
        }
        shape::Which::Points(v) => {
            let points = v?;
            check!(points.len(), 2);
            check!((points.get(0).get_x(), points.get(0).get_y()), (1, 0));
            check!((points.get(1).get_x(), points.get(1).get_y()), (0, -2));
            7
        }
        shape::Which::Point(v) => {
            let p = v?;
            check!((p.get_x(), p.get_y()), (i32::MAX, i32::MIN));
            8
        }
        shape::Which::Circle(c) => {
            check_bits!(c.get_radius(), 0.0f32);
            check!(c.get_tag(), 0);
            let centre = c.get_centre()?;
            check!((centre.get_x(), centre.get_y()), (5, 6));
            9
        }
    };
    check!(index, member);
    Ok(())
}

fn fill_grouped(mut g: grouped::Builder<'_>) {
    g.set_before(u32::MAX);
    g.set_after(u64::MAX);
    g.set_tail("tail");
    let mut settings = g.get_settings();
    settings.set_level(200);
    settings.set_note("note");
    {
        let mut deep = settings.reborrow().get_deep();
        deep.set_flag(true);
        deep.set_weight(2.5);
    }
    let mut range = settings.get_mode().init_range();
    range.set_low(-300);
    range.set_high(300);
}

fn write_group_fill() -> Outcome<Vec<u8>> {
    let mut message = new_message!();
    fill_grouped(message.init_root::<grouped::Builder>());
    finish!(message)
}

fn check_outside(g: grouped::Reader<'_>) -> Outcome<()> {
    check!(g.get_before(), u32::MAX);
    check!(g.get_after(), u64::MAX);
    check_text!(g.get_tail(), "tail");
    Ok(())
}

fn read_group_fill(bytes: &[u8]) -> Outcome<()> {
    let message = open!(bytes);
    let g = message.get_root::<grouped::Reader>()?;
    check_outside(g)?;
    let settings = g.get_settings();
    check!(settings.get_level(), 200);
    check_text!(settings.get_note(), "note");
    check!(settings.get_deep().get_flag(), true);
    check!(settings.get_deep().get_weight(), 2.5);
    match settings.get_mode().which()? {
        grouped::settings::mode::Which::Range(range) => {
            check!((range.get_low(), range.get_high()), (-300, 300));
        }
        _ => return Err(Fail("mode is not range".into())),
    }
    Ok(())
}

fn write_group_init() -> Outcome<Vec<u8>> {
    let mut message = new_message!();
    let mut g = message.init_root::<grouped::Builder>();
    fill_grouped(g.reborrow());
    // The initialiser clears the whole group, its union and its inner group,
    // and nothing outside it.
    let mut settings = g.reborrow().init_settings();
    settings.set_level(1);
    finish!(message)
}

fn read_group_init(bytes: &[u8]) -> Outcome<()> {
    let message = open!(bytes);
    let g = message.get_root::<grouped::Reader>()?;
    check_outside(g)?;
    let settings = g.get_settings();
    check!(settings.get_level(), 1);
    check!(settings.has_note(), false);
    check!(settings.get_deep().get_flag(), false);
    check_bits!(settings.get_deep().get_weight(), 0.0f32);
    match settings.get_mode().which()? {
        grouped::settings::mode::Which::Off(()) => {}
        _ => return Err(Fail("mode is not off".into())),
    }
    Ok(())
}

fn write_group_named() -> Outcome<Vec<u8>> {
    let mut message = new_message!();
    let mut g = message.init_root::<grouped::Builder>();
    fill_grouped(g.reborrow());
    // Replaces the range: the named member takes the first pointer slot
    // after the note.
    g.reborrow().get_settings().get_mode().set_named("by name");
    finish!(message)
}

fn read_group_named(bytes: &[u8]) -> Outcome<()> {
    let message = open!(bytes);
    let g = message.get_root::<grouped::Reader>()?;
    check_outside(g)?;
    let settings = g.get_settings();
    check_text!(settings.get_note(), "note");
    match settings.get_mode().which()? {
        grouped::settings::mode::Which::Named(name) => check_text!(name, "by name"),
        _ => return Err(Fail("mode is not named".into())),
    }
    Ok(())
}
