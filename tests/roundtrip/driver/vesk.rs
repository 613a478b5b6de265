//! The vesk-package schemas: one full message of each main root type.

use crate::harness::{check, check_bits, check_text, finish, new_message, open, show, Case, Fail, Outcome};
use crate::application_capnp::{self as app, application, Permission, Platform};
use crate::profile_capnp::{self as prof, preferences, profile};

pub fn cases() -> Vec<Case> {
    vec![
        Case { name: "vesk_application", write: write_application, read: read_application, show: show!(application::Reader<'_>) },
        Case { name: "vesk_profile", write: write_profile, read: read_profile, show: show!(profile::Reader<'_>) },
        Case { name: "vesk_usage_samples", write: write_usage, read: read_usage, show: show!(app::usage_samples::Reader<'_>) },
    ]
}

fn fill_application(mut a: application::Builder<'_>) -> Outcome<()> {
    a.set_id(0x0123_4567_89ab_cdef);
    a.set_name("Vesk Editor");
    a.set_summary("edits things");
    {
        let mut v = a.reborrow().init_version();
        v.set_major(2);
        v.set_minor(5);
        v.set_patch(70000);
        v.set_pre_release("beta.1");
        v.set_build_metadata(&[0xca, 0xfe]);
    }
    {
        let mut platforms = a.reborrow().init_platforms(2);
        platforms.set(0, Platform::Browser);
        platforms.set(1, Platform::Windows);
    }
    {
        let mut permissions = a.reborrow().init_permissions(2);
        permissions.set(0, Permission::Notifications);
        permissions.set(1, Permission::Camera);
    }
    a.set_icon(&[0x89, 0x50, 0, 0]);
    {
        let mut shots = a.reborrow().init_screenshots(2);
        shots.set(0, &[1, 2, 3]);
        shots.set(1, &[]);
    }
    {
        let mut keywords = a.reborrow().init_keywords(1);
        keywords.set(0, "editor".into());
    }
    {
        let mut checksums = a.reborrow().init_checksums(2);
        checksums.reborrow().get(0).set_digest(&[0xab; 4]);
        let mut c = checksums.reborrow().get(1);
        c.set_algorithm(app::checksum::Algorithm::Blake3);
        c.set_digest(&[0]);
    }
    a.set_sponsored(true);
    a.set_rating(f32::NAN);
    a.set_popularity(-0.0);
    a.set_age_rating(0);
    a.set_priority(i8::MIN);
    a.set_download_count(u64::MAX);
    a.set_size_bytes(123456);
    a.set_released_at(i64::MIN);
    a.set_review_count(-1);
    a.set_screen_width(0);
    a.set_nice_level(19);
    a.set_reserved(());
    {
        let mut page = a.reborrow().init_recent_versions();
        page.set_total(2);
        page.set_caption("recent");
        let entries = page.reborrow().init_entries(1);
        let mut entry = entries.get(0);
        entry.set_rank(1);
        let mut v = entry.init_item();
        v.set_major(2);
        v.set_minor(4);
        let mut cursor = page.init_cursor();
        cursor.set_offset(1);
        cursor.init_last().set_major(1);
    }
    {
        let mut aliases = a.reborrow().init_aliases(1);
        let mut p = aliases.reborrow().get(0);
        p.set_first("ve")?;
        p.set_second("vesk-editor")?;
    }
    {
        let mut matrix = a.reborrow().init_tag_matrix(2);
        matrix.reborrow().init(0, 1).set(0, "x".into());
        matrix.reborrow().init(1, 0);
    }
    a.set_old_id(77);
    a.set_changelog("fixed \u{2603}");
    {
        let mut web = a.reborrow().init_delivery().init_web();
        web.set_url("https://vesk.example/editor");
        web.set_offline_capable(false);
    }
    {
        let mut release = a.reborrow().init_released();
        release.set_channel(application::release::Channel::Nightly);
        release.set_published_at(1_700_000_000);
        release.set_notes("notes");
    }
    {
        let mut limits = a.reborrow().get_limits();
        limits.set_max_memory_mb(0);
        limits.set_cpu_share(2.0);
        limits.get_storage().set_quota_bytes(1 << 40);
    }
    Ok(())
}

fn write_application() -> Outcome<Vec<u8>> {
    let mut message = new_message!();
    fill_application(message.init_root::<application::Builder>())?;
    finish!(message)
}

fn check_application(a: application::Reader<'_>) -> Outcome<()> {
    check!(a.get_id(), 0x0123_4567_89ab_cdef);
    check_text!(a.get_name(), "Vesk Editor");
    check!(a.get_summary()?.map(|t| t.to_str().map(str::to_string)).transpose()?, Some("edits things".to_string()));
    let v = a.get_version()?;
    check!((v.get_major(), v.get_minor(), v.get_patch()), (2, 5, 70000));
    check_text!(v.get_pre_release(), "beta.1");
    check!(v.get_build_metadata()?, &[0xcau8, 0xfe][..]);
    let platforms = a.get_platforms()?;
    check!((platforms.len(), platforms.get(0)?, platforms.get(1)?), (2, Platform::Browser, Platform::Windows));
    let permissions = a.get_permissions()?;
    check!((permissions.get(0)?, permissions.get(1)?), (Permission::Notifications, Permission::Camera));
    check!(a.get_icon()?, &[0x89u8, 0x50, 0, 0][..]);
    let shots = a.get_screenshots()?;
    check!((shots.len(), shots.get(0)?, shots.get(1)?.len()), (2, &[1u8, 2, 3][..], 0));
    check!(a.get_keywords()?.len(), 1);
    check_text!(a.get_keywords()?.get(0), "editor");
    let checksums = a.get_checksums()?;
    check!(checksums.get(0).get_algorithm()?, app::checksum::Algorithm::Sha256);
    check!(checksums.get(0).get_digest()?, &[0xabu8; 4][..]);
    check!(checksums.get(1).get_algorithm()?, app::checksum::Algorithm::Blake3);
    check!(a.get_sponsored(), true);
    check!(a.get_rating().is_nan(), true);
    check_bits!(a.get_popularity(), -0.0f64);
    check!((a.get_age_rating(), a.get_priority()), (0, i8::MIN));
    check!((a.get_download_count(), a.get_size_bytes()), (u64::MAX, 123456));
    check!((a.get_released_at(), a.get_review_count()), (i64::MIN, -1));
    check!((a.get_screen_width(), a.get_nice_level()), (0, 19));
    check!(a.has_extension(), false);
    let page = a.get_recent_versions()?;
    check!(page.get_total(), 2);
    check_text!(page.get_caption(), "recent");
    let entry = page.get_entries()?.get(0);
    check!(entry.get_rank(), 1);
    check!((entry.get_item()?.get_major(), entry.get_item()?.get_minor()), (2, 4));
    check!(page.get_cursor()?.get_offset(), 1);
    check!(page.get_cursor()?.get_last()?.get_major(), 1);
    let alias = a.get_aliases()?.get(0);
    check_text!(alias.get_first(), "ve");
    check_text!(alias.get_second(), "vesk-editor");
    let matrix = a.get_tag_matrix()?;
    check!((matrix.len(), matrix.get(0)?.len(), matrix.get(1)?.len()), (2, 1, 0));
    check_text!(matrix.get(0)?.get(0), "x");
    check!(a.get_old_id(), 77);
    check!(a.get_changelog()?.map(|t| t.to_str().map(str::to_string)).transpose()?, Some("fixed \u{2603}".to_string()));
    match a.get_delivery().which()? {
        application::delivery::Which::Web(web) => {
            check_text!(web.get_url(), "https://vesk.example/editor");
            check!(web.get_offline_capable(), false);
        }
        _ => return Err(Fail("delivery is not web".into())),
    }
    match a.which()? {
        application::Which::Released(release) => {
            let release = release?;
            check!(release.get_channel()?, application::release::Channel::Nightly);
            check!(release.get_published_at(), 1_700_000_000);
            check_text!(release.get_notes(), "notes");
            // The unset checksum reads its field's default.
            check!(release.get_checksum()?.get_algorithm()?, app::checksum::Algorithm::Sha512);
            check!(release.get_checksum()?.get_digest()?, &[0u8, 0xff][..]);
        }
        _ => return Err(Fail("not released".into())),
    }
    let limits = a.get_limits();
    check!(limits.get_max_memory_mb(), 0);
    check!(limits.get_cpu_share(), 2.0);
    match limits.get_storage().which()? {
        application::limits::storage::Which::QuotaBytes(q) => check!(q, 1 << 40),
        _ => return Err(Fail("storage is not a quota".into())),
    }
    Ok(())
}

fn read_application(bytes: &[u8]) -> Outcome<()> {
    let message = open!(bytes);
    check_application(message.get_root::<application::Reader>()?)
}

fn write_profile() -> Outcome<Vec<u8>> {
    let mut message = new_message!();
    let mut p = message.init_root::<profile::Builder>();
    p.set_user_id(42);
    p.set_handle("ada");
    p.set_email("ada@example.org");
    {
        let mut date = p.reborrow().init_birthday();
        date.set_year(1815);
        date.set_month(12);
        date.set_day(10);
    }
    {
        let mut installed = p.reborrow().init_installed(1);
        let mut i = installed.reborrow().get(0);
        i.set_installed_at(-5);
        i.set_platform(Platform::Linux);
        i.set_auto_update(false);
        fill_application(i.init_app())?;
    }
    {
        let mut prefs = p.reborrow().init_preferences();
        prefs.set_theme(preferences::Theme::Light);
        prefs.set_font_scale(0.75);
        let mut shortcuts = prefs.reborrow().init_shortcuts(1);
        let mut s = shortcuts.reborrow().get(0);
        s.set_keys("ctrl+s");
        s.set_action("save");
        let mut push = prefs.get_notifications().get_channel().init_push();
        push.reborrow().init_device_tokens(1).set(0, "token".into());
        push.init_quiet_hours(0);
    }
    p.set_role(profile::Role::Administrator);
    {
        let mut history = p.reborrow().init_history();
        history.set_total(1);
        let mut entries = history.init_entries(2);
        let mut first = entries.reborrow().get(0).init_item();
        first.set_at(100);
        first.set_launched(7);
        let mut second = entries.reborrow().get(1).init_item().init_signed_in();
        second.set_device("phone");
        second.set_trusted(true);
    }
    {
        let mut result = p.reborrow().init_last_result();
        result.set_attempts(0);
        let mut failure = result.init_failure();
        failure.set_code(404);
    }
    {
        let mut postal = p.reborrow().get_contact().init_postal();
        postal.set_street("Street 1");
        postal.set_city("Town");
    }
    finish!(message)
}

fn read_profile(bytes: &[u8]) -> Outcome<()> {
    let message = open!(bytes);
    let p = message.get_root::<profile::Reader>()?;
    check!(p.get_user_id(), 42);
    check_text!(p.get_handle(), "ada");
    check!(p.get_email()?.map(|t| t.to_str().map(str::to_string)).transpose()?, Some("ada@example.org".to_string()));
    check!(p.get_avatar()?.is_none(), true);
    check_text!(p.get_locale(), "en-GB");
    let date = p.get_birthday()?.ok_or_else(|| Fail("no birthday".into()))?;
    check!((date.get_year(), date.get_month(), date.get_day()), (1815, 12, 10));
    let installed = p.get_installed()?;
    check!(installed.len(), 1);
    let i = installed.get(0);
    check!((i.get_installed_at(), i.get_platform()?, i.get_auto_update()), (-5, Platform::Linux, false));
    check_application(i.get_app()?)?;
    let granted = i.get_granted_permissions()?;
    check!((granted.len(), granted.get(0)?, granted.get(1)?), (2, Permission::Network, Permission::Storage));
    let prefs = p.get_preferences()?;
    check!(prefs.get_theme()?, preferences::Theme::Light);
    check!(prefs.get_font_scale(), 0.75);
    check_text!(prefs.get_shortcuts()?.get(0).get_keys(), "ctrl+s");
    check_text!(prefs.get_shortcuts()?.get(0).get_action(), "save");
    check!(prefs.get_notifications().get_enabled(), true);
    match prefs.get_notifications().get_channel().which()? {
        preferences::notifications::channel::Which::Push(push) => {
            check_text!(push.get_device_tokens()?.get(0), "token");
            check!(push.get_quiet_hours()?.len(), 0);
        }
        _ => return Err(Fail("channel is not push".into())),
    }
    check!(p.get_role()?, profile::Role::Administrator);
    let history = p.get_history()?;
    check!(history.get_total(), 1);
    let entries = history.get_entries()?;
    let first = entries.get(0).get_item()?;
    check!(first.get_at(), 100);
    match first.which()? {
        prof::activity::Which::Launched(id) => check!(id, 7),
        _ => return Err(Fail("first activity is not launched".into())),
    }
    match entries.get(1).get_item()?.which()? {
        prof::activity::Which::SignedIn(s) => {
            check_text!(s.get_device(), "phone");
            check!(s.get_trusted(), true);
        }
        _ => return Err(Fail("second activity is not signedIn".into())),
    }
    let result = p.get_last_result()?;
    check!(result.get_attempts(), 0);
    match result.which()? {
        app::outcome::Which::Failure(f) => {
            check!(f.get_code(), 404);
            check_text!(f.get_reason(), "unknown");
        }
        _ => return Err(Fail("outcome is not a failure".into())),
    }
    match p.get_contact().which()? {
        profile::contact::Which::Postal(postal) => {
            check_text!(postal.get_street(), "Street 1");
            check_text!(postal.get_city(), "Town");
            check!(postal.has_postcode(), false);
            check_text!(postal.get_country(), "NL");
        }
        _ => return Err(Fail("contact is not postal".into())),
    }
    Ok(())
}

fn write_usage() -> Outcome<Vec<u8>> {
    let mut message = new_message!();
    let mut u = message.init_root::<app::usage_samples::Builder>();
    u.reborrow().init_heartbeats(4);
    u.set_online(&[false, true][..])?;
    u.set_cpu_percent(&[0u8, 100, 255][..])?;
    u.set_temperature(&[-40i8, 85][..])?;
    u.set_threads(&[1u16, 65535][..])?;
    u.set_deltas(&[-32768i16, 32767][..])?;
    u.set_memory_pages(&[4096u32][..])?;
    u.set_latency_micros(&[-1i32, i32::MAX][..])?;
    u.set_bytes_read(&[u64::MAX][..])?;
    u.set_clock_offsets(&[i64::MIN, 0][..])?;
    u.reborrow().init_load_average(0);
    u.set_energy_joules(&[1e-300f64, -1e300][..])?;
    {
        let mut h = u.reborrow().init_histogram(2);
        h.reborrow().init(0, 0);
        h.reborrow().init(1, 1).set(0, u32::MAX);
    }
    finish!(message)
}

fn prims<T: capnp::private::layout::PrimitiveElement + Copy>(list: capnp::primitive_list::Reader<'_, T>) -> Vec<T> {
    (0..list.len()).map(|i| list.get(i)).collect()
}

fn read_usage(bytes: &[u8]) -> Outcome<()> {
    let message = open!(bytes);
    let u = message.get_root::<app::usage_samples::Reader>()?;
    check!(u.get_heartbeats()?.len(), 4);
    check!(prims(u.get_online()?), vec![false, true]);
    check!(prims(u.get_cpu_percent()?), vec![0u8, 100, 255]);
    check!(prims(u.get_temperature()?), vec![-40i8, 85]);
    check!(prims(u.get_threads()?), vec![1u16, 65535]);
    check!(prims(u.get_deltas()?), vec![-32768i16, 32767]);
    check!(prims(u.get_memory_pages()?), vec![4096u32]);
    check!(prims(u.get_latency_micros()?), vec![-1i32, i32::MAX]);
    check!(prims(u.get_bytes_read()?), vec![u64::MAX]);
    check!(prims(u.get_clock_offsets()?), vec![i64::MIN, 0]);
    check!(u.has_load_average(), true);
    check!(u.get_load_average()?.len(), 0);
    check!(prims(u.get_energy_joules()?), vec![1e-300f64, -1e300]);
    let h = u.get_histogram()?;
    check!((h.len(), h.get(0)?.len()), (2, 0));
    check!(prims(h.get(1)?), vec![u32::MAX]);
    check!(u.has_services(), false);
    Ok(())
}
