//! The server side of the table: a ManifestStore, offered as the
//! bootstrap capability, holding the application "vesk" whose `launcher`
//! is a Launcher. The C++ peer serves the same way.
//!
//! - Store(Text, Application): `get` gives the value stored under the key
//!   (`found` false when none); `put` stores it, then calls `changed` on
//!   every observer watching the key and returns once they returned;
//!   `watch` adds the observer, its subscription the current value or the
//!   failure 404 "no such key".
//! - ManifestStore: `publish` stores the manifest under its name and gives
//!   its id.
//! - Service (the Launcher): `ping` counts; `describe` gives the manifest
//!   id 7, name "vesk", version 2.0.0, with counters in the numbers:
//!   downloadCount the pings, sizeBytes the log bytes uploaded, reviewCount
//!   the sessions alive, ageRating the calls canceled.
//! - Launcher: `launch` gives a Session of the application, fails with
//!   "no application 0" for id 0 and never returns for id 999 (until
//!   canceled); `check` accepts any id but 0, its outcome "ID on PLATFORM
//!   with N" (N arguments) or the failure 404 "no application 0";
//!   `uploadLog` counts bytes and fails as overloaded on the chunk
//!   "overload"; `history(limit)` gives a page of min(limit, 3) versions
//!   (entry i: major i, rank i) whose total is the limit.
//! - Session: `stop` stops it; `status` gives running and, as uptime, the
//!   application id.

use core::cell::{Cell, RefCell};
use core::future::Future;
use std::collections::BTreeMap;

use capnp::capability::{new_client, Rc};
use capnp::private::layout::CapTable;
use capnp::traits::{Imbue, ImbueMut};
use capnp::{message, text, Error};

use crate::application_capnp::{application, launcher, manifest_store, outcome, pair, service, store, Platform};

pub type Key = text::Owned;
pub type Value = application::Owned;
pub type Store = store::Client<Key, Value>;
pub type Observer = store::observer::Client<Key, Value>;

/// What the Launcher counts, reported by `describe`.
#[derive(Default)]
pub struct Counters {
    pings: Cell<u64>,
    log_bytes: Cell<u32>,
    live_sessions: Cell<i32>,
    canceled: Cell<u8>,
}

pub struct LauncherImpl {
    counters: Rc<Counters>,
}

impl service::Server for LauncherImpl {
    fn ping(self: Rc<Self>, _: service::PingParams, _: service::PingResults) -> impl Future<Output = Result<(), Error>> + 'static {
        self.counters.pings.set(self.counters.pings.get() + 1);
        async { Ok(()) }
    }

    fn describe(self: Rc<Self>, _: service::DescribeParams, mut results: service::DescribeResults) -> impl Future<Output = Result<(), Error>> + 'static {
        let mut manifest = results.get().init_manifest();
        manifest.set_id(7);
        manifest.set_name("vesk");
        manifest.reborrow().init_version().set_major(2);
        manifest.set_download_count(self.counters.pings.get());
        manifest.set_size_bytes(self.counters.log_bytes.get());
        manifest.set_review_count(self.counters.live_sessions.get());
        manifest.set_age_rating(self.counters.canceled.get());
        async { Ok(()) }
    }
}

/// Counts a call canceled before it returned.
struct CountsCancel(Rc<Counters>);

impl Drop for CountsCancel {
    fn drop(&mut self) {
        self.0.canceled.set(self.0.canceled.get().wrapping_add(1));
    }
}

pub fn platform_name(platform: Platform) -> &'static str {
    match platform {
        Platform::Linux => "linux",
        Platform::Macos => "macos",
        Platform::Windows => "windows",
        Platform::Browser => "web",
    }
}

impl launcher::Server for LauncherImpl {
    fn launch(self: Rc<Self>, params: launcher::LaunchParams, mut results: launcher::LaunchResults) -> impl Future<Output = Result<(), Error>> + 'static {
        async move {
            let id = params.get()?.get_application_id();
            if id == 0 {
                return Err(Error::failed("no application 0".to_string()));
            }
            if id == 999 {
                let _counts = CountsCancel(self.counters.clone());
                core::future::pending::<()>().await;
            }
            self.counters.live_sessions.set(self.counters.live_sessions.get() + 1);
            let session = SessionImpl { id, running: Cell::new(true), counters: self.counters.clone() };
            results.get().set_session(new_client(session));
            Ok(())
        }
    }

    fn check(self: Rc<Self>, params: launcher::CheckParams, mut results: launcher::CheckResults) -> impl Future<Output = Result<(), Error>> + 'static {
        async move {
            let query = params.get()?;
            let id = query.get_application_id();
            let mut report = results.get();
            report.set_accepted(id != 0);
            let mut outcome = report.init_outcome();
            if id == 0 {
                let mut failure = outcome.init_failure();
                failure.set_code(404);
                failure.set_reason("no application 0");
            } else {
                let text = format!("{id} on {} with {}", platform_name(query.get_platform()?), query.get_arguments()?.len());
                outcome.set_ok(&text[..])?;
            }
            Ok(())
        }
    }

    fn upload_log(self: Rc<Self>, params: launcher::UploadLogParams) -> impl Future<Output = Result<(), Error>> + 'static {
        async move {
            let chunk = params.get()?.get_chunk()?;
            if chunk == b"overload" {
                return Err(Error::overloaded("the log is full".to_string()));
            }
            self.counters.log_bytes.set(self.counters.log_bytes.get() + chunk.len() as u32);
            Ok(())
        }
    }

    fn history(self: Rc<Self>, params: launcher::HistoryParams, mut results: launcher::HistoryResults) -> impl Future<Output = Result<(), Error>> + 'static {
        async move {
            let limit = params.get()?.get_limit();
            let mut page = results.get().init_page();
            page.set_total(limit);
            let mut entries = page.init_entries(limit.min(3));
            for i in 0..entries.len() {
                let mut entry = entries.reborrow().get(i);
                entry.set_rank(i);
                entry.init_item().set_major(i as u16);
            }
            Ok(())
        }
    }
}

pub struct SessionImpl {
    id: u64,
    running: Cell<bool>,
    counters: Rc<Counters>,
}

impl Drop for SessionImpl {
    fn drop(&mut self) {
        self.counters.live_sessions.set(self.counters.live_sessions.get() - 1);
    }
}

impl launcher::session::Server for SessionImpl {
    fn stop(self: Rc<Self>, _: launcher::session::StopParams, _: launcher::session::StopResults) -> impl Future<Output = Result<(), Error>> + 'static {
        self.running.set(false);
        async { Ok(()) }
    }

    fn status(self: Rc<Self>, _: launcher::session::StatusParams, mut results: launcher::session::StatusResults) -> impl Future<Output = Result<(), Error>> + 'static {
        let mut status = results.get();
        status.set_running(self.running.get());
        status.set_uptime_seconds(self.id);
        async { Ok(()) }
    }
}

/// A value kept past the call that brought it, with the capabilities in
/// it: the message of a Pair(Text, Application), whose second is the value.
pub struct Stored {
    message: message::Builder,
    caps: CapTable,
}

impl Stored {
    pub fn new(value: application::Reader<'_>) -> capnp::Result<Stored> {
        let mut stored = Stored { message: message::Builder::new_default(), caps: CapTable::new() };
        let mut pair = stored.message.init_root::<pair::Builder<'_, Key, Value>>();
        pair.imbue_mut(&mut stored.caps);
        pair.set_second(value)?;
        Ok(stored)
    }

    pub fn get(&self) -> capnp::Result<application::Reader<'_>> {
        let mut pair = self.message.get_root_as_reader::<pair::Reader<'_, Key, Value>>()?;
        pair.imbue(&self.caps);
        pair.get_second()
    }
}

pub struct StoreImpl {
    entries: RefCell<BTreeMap<String, Rc<Stored>>>,
    watchers: RefCell<BTreeMap<String, Vec<Observer>>>,
}

impl store::Server<Key, Value> for StoreImpl {
    fn get(self: Rc<Self>, params: store::GetParams<Key, Value>, mut results: store::GetResults<Key, Value>) -> impl Future<Output = Result<(), Error>> + 'static {
        async move {
            let key = params.get()?.get_key()?.to_string()?;
            let stored = self.entries.borrow().get(&key).cloned();
            if let Some(stored) = stored {
                let mut found = results.get();
                found.set_value(stored.get()?)?;
                found.set_found(true);
            }
            Ok(())
        }
    }

    fn put(self: Rc<Self>, params: store::PutParams<Key, Value>, _: store::PutResults<Key, Value>) -> impl Future<Output = Result<(), Error>> + 'static {
        async move {
            let params = params.get()?;
            let key = params.get_key()?.to_string()?;
            let stored = Rc::new(Stored::new(params.get_value()?)?);
            self.entries.borrow_mut().insert(key.clone(), stored.clone());
            let watchers = self.watchers.borrow().get(&key).cloned().unwrap_or_default();
            for watcher in watchers {
                let mut request = watcher.changed_request();
                request.get().set_value(stored.get()?)?;
                request.send().promise.await?;
            }
            Ok(())
        }
    }

    fn watch(self: Rc<Self>, params: store::WatchParams<Key, Value>, mut results: store::WatchResults<Key, Value>) -> impl Future<Output = Result<(), Error>> + 'static {
        async move {
            let params = params.get()?;
            let key = params.get_key()?.to_string()?;
            self.watchers.borrow_mut().entry(key.clone()).or_default().push(params.get_observer()?);
            let stored = self.entries.borrow().get(&key).cloned();
            let mut subscription: outcome::Builder<'_, Value> = results.get().init_subscription();
            match stored {
                Some(stored) => subscription.set_ok(stored.get()?)?,
                None => {
                    let mut failure = subscription.init_failure();
                    failure.set_code(404);
                    failure.set_reason("no such key");
                }
            }
            Ok(())
        }
    }
}

impl manifest_store::Server for StoreImpl {
    fn publish(self: Rc<Self>, params: manifest_store::PublishParams, mut results: manifest_store::PublishResults) -> impl Future<Output = Result<(), Error>> + 'static {
        async move {
            let manifest = params.get()?.get_manifest()?;
            let name = manifest.get_name()?.to_string()?;
            self.entries.borrow_mut().insert(name, Rc::new(Stored::new(manifest)?));
            results.get().set_id(manifest.get_id());
            Ok(())
        }
    }
}

/// A new server: the store, holding "vesk" with its launcher.
pub fn new_server() -> capnp::Result<manifest_store::Client> {
    let launcher: launcher::Client = new_client(LauncherImpl { counters: Rc::new(Counters::default()) });
    let mut message = message::Builder::new_default();
    let mut caps = CapTable::new();
    let mut vesk = message.init_root::<application::Builder<'_>>();
    vesk.imbue_mut(&mut caps);
    vesk.set_id(7);
    vesk.set_name("vesk");
    vesk.set_launcher(launcher);
    let stored = Stored::new(vesk.into_reader())?;
    let store = StoreImpl { entries: RefCell::new(BTreeMap::from([("vesk".to_string(), Rc::new(stored))])), watchers: RefCell::default() };
    Ok(new_client(store))
}
