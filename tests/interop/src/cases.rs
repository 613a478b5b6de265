//! The table of cases: each calls the server through the capability it
//! offers (a ManifestStore) and checks what comes back. `cpp/vesk-peer.c++`
//! runs the same cases by the same names.

use core::cell::RefCell;
use core::future::Future;

use capnp::capability::{new_client, FromClientHook, Rc, Response};
use capnp::{Error, ErrorKind};

use crate::application_capnp::{application, launcher, manifest_store, service, store, usage_samples, Platform};
use crate::server::{Key, Observer, Store, Value};
use crate::{ensure, Check};

/// Records the names of the values it is told about.
pub struct ObserverImpl {
    pub seen: Rc<RefCell<Vec<String>>>,
}

impl store::observer::Server<Key, Value> for ObserverImpl {
    fn changed(self: Rc<Self>, params: store::observer::ChangedParams<Key, Value>, _: store::observer::ChangedResults<Key, Value>) -> impl Future<Output = Result<(), Error>> + 'static {
        async move {
            let name = params.get()?.get_value()?.get_name()?.to_string()?;
            self.seen.borrow_mut().push(name);
            Ok(())
        }
    }
}

fn observer() -> (Observer, Rc<RefCell<Vec<String>>>) {
    let seen = Rc::new(RefCell::new(Vec::new()));
    (new_client(ObserverImpl { seen: seen.clone() }), seen)
}

fn store_of(manifests: &manifest_store::Client) -> Store {
    manifests.clone().cast_to()
}

async fn launcher_of(manifests: &manifest_store::Client) -> capnp::Result<launcher::Client> {
    let mut request = store_of(manifests).get_request();
    request.get().set_key("vesk")?;
    request.send().promise.await?.get()?.get_value()?.get_launcher()
}

/// The manifest `describe` gives, whose numbers are the server's counters.
async fn counters(launcher: &launcher::Client) -> capnp::Result<(u64, u32, i32, u8)> {
    let service: service::Client = launcher.clone().cast_to();
    let response = service.describe_request().send().promise.await?;
    let manifest = response.get()?.get_manifest()?;
    Ok((manifest.get_download_count(), manifest.get_size_bytes(), manifest.get_review_count(), manifest.get_age_rating()))
}

async fn put(store: &Store, key: &str, build: impl FnOnce(application::Builder<'_>) -> capnp::Result<()>) -> capnp::Result<()> {
    let mut request = store.put_request();
    request.get().set_key(key)?;
    build(request.get().init_value())?;
    request.send().promise.await?;
    Ok(())
}

async fn get(store: &Store, key: &str) -> capnp::Result<Response<store::get_results::Owned<Key, Value>>> {
    let mut request = store.get_request();
    request.get().set_key(key)?;
    request.send().promise.await
}

fn kind_is(result: capnp::Result<impl Sized>, kind: ErrorKind, text: &str) -> capnp::Result<()> {
    match result {
        Ok(_) => Err(Error::failed(format!("expected an error of kind {kind:?}, got none"))),
        Err(e) => ensure(e.kind == kind && e.extra.contains(text), || format!("expected {kind:?} with {text:?}, got {e}")),
    }
}

/// Repeats `probe` (each a round trip) until it holds, for what the peer
/// does after a message that has no answer (a Release, a Finish).
async fn eventually(what: &str, mut probe: impl FnMut() -> Check) -> capnp::Result<()> {
    for _ in 0..50 {
        if probe().await.is_ok() {
            return Ok(());
        }
    }
    probe().await.map_err(|e| Error::failed(format!("{what}: {e}")))
}

async fn store_get_bootstrap(manifests: manifest_store::Client) -> capnp::Result<()> {
    let store = store_of(&manifests);
    let response = get(&store, "vesk").await?;
    let found = response.get()?;
    let value = found.get_value()?;
    ensure(found.get_found() && value.get_id() == 7 && value.get_name()?.to_str()? == "vesk" && value.has_launcher(), || "vesk is not there as served".to_string())
}

async fn service_ping_and_superclass(manifests: manifest_store::Client) -> capnp::Result<()> {
    let launcher = launcher_of(&manifests).await?;
    let before = counters(&launcher).await?.0;
    // Through the launcher's client turned into its superclass's, and
    // through a client of the superclass made from the same capability.
    let service: service::Client = launcher.clone().cast_to();
    service.ping_request().send().promise.await?;
    let service: service::Client = FromClientHook::new(launcher.client.hook.add_ref());
    service.ping_request().send().promise.await?;
    let after = counters(&launcher).await?.0;
    ensure(after == before + 2, || format!("pings went from {before} to {after}, not up by 2"))
}

async fn service_describe(manifests: manifest_store::Client) -> capnp::Result<()> {
    let service: service::Client = launcher_of(&manifests).await?.cast_to();
    let response = service.describe_request().send().promise.await?;
    let manifest = response.get()?.get_manifest()?;
    let version = manifest.get_version()?;
    ensure(manifest.get_id() == 7 && manifest.get_name()?.to_str()? == "vesk" && version.get_major() == 2 && version.get_minor() == 0, || {
        "the manifest is not the one served".to_string()
    })
}

async fn launch_pipelined_status(manifests: manifest_store::Client) -> capnp::Result<()> {
    let launcher = launcher_of(&manifests).await?;
    let mut request = launcher.launch_request();
    request.get().set_application_id(42);
    request.get().set_platform(Platform::Browser);
    request.get().set_arguments(&["-x", "-y"][..])?;
    let launched = request.send();
    // Before the launch returns: the call travels with it.
    let status = launched.pipeline.get_session().status_request().send();
    let status = status.promise.await?;
    let status = status.get()?;
    ensure(status.get_running() && status.get_uptime_seconds() == 42, || "the pipelined status is not the new session's".to_string())?;
    let response = launched.promise.await?;
    ensure(response.get()?.has_session(), || "the launch gave no session".to_string())
}

async fn session_stop(manifests: manifest_store::Client) -> capnp::Result<()> {
    let launcher = launcher_of(&manifests).await?;
    let mut request = launcher.launch_request();
    request.get().set_application_id(5);
    let session = request.send().promise.await?.get()?.get_session()?;
    let mut stop = session.stop_request();
    stop.get().set_force(true);
    stop.send().promise.await?;
    let status = session.status_request().send().promise.await?;
    ensure(!status.get()?.get_running() && status.get()?.get_uptime_seconds() == 5, || "the session still runs".to_string())
}

async fn check_named_structs(manifests: manifest_store::Client) -> capnp::Result<()> {
    use crate::application_capnp::outcome;
    let launcher = launcher_of(&manifests).await?;
    let mut request = launcher.check_request();
    request.get().set_application_id(9);
    request.get().set_platform(Platform::Macos);
    request.get().set_arguments(&["a"][..])?;
    let response = request.send().promise.await?;
    let report = response.get()?;
    let outcome = report.get_outcome()?;
    match outcome.which()? {
        outcome::Ok(text) => ensure(report.get_accepted() && text?.to_str()? == "9 on macos with 1", || "the report is not the one for 9".to_string())?,
        outcome::Failure(_) => return Err(Error::failed("9 was refused".to_string())),
    }
    let mut request = launcher.check_request();
    request.get().set_application_id(0);
    let response = request.send().promise.await?;
    let report = response.get()?;
    match report.get_outcome()?.which()? {
        outcome::Failure(failure) => ensure(!report.get_accepted() && failure.get_code() == 404 && failure.get_reason()?.to_str()? == "no application 0", || {
            "the refusal of 0 is not as served".to_string()
        }),
        outcome::Ok(_) => Err(Error::failed("0 was accepted".to_string())),
    }
}

async fn history_default_limit(manifests: manifest_store::Client) -> capnp::Result<()> {
    let launcher = launcher_of(&manifests).await?;
    for (limit, total, entries) in [(None, 20, 3), (Some(2), 2, 2)] {
        let mut request = launcher.history_request();
        if let Some(limit) = limit {
            request.get().set_limit(limit);
        }
        let response = request.send().promise.await?;
        let page = response.get()?.get_page()?;
        let list = page.get_entries()?;
        ensure(page.get_total() == total && list.len() == entries, || format!("limit {limit:?}: total {} and {} entries", page.get_total(), list.len()))?;
        for i in 0..list.len() {
            let entry = list.get(i);
            ensure(entry.get_rank() == i && entry.get_item()?.get_major() == i as u16, || format!("entry {i} is not version {i}"))?;
        }
    }
    Ok(())
}

async fn upload_log_stream(manifests: manifest_store::Client) -> capnp::Result<()> {
    let launcher = launcher_of(&manifests).await?;
    let before = counters(&launcher).await?.1;
    for _ in 0..20 {
        let mut request = launcher.upload_log_request();
        request.get().set_chunk(&[7u8; 1000]);
        request.send().await?;
    }
    // A call after the stream's calls runs after them.
    let after = counters(&launcher).await?.1;
    ensure(after == before + 20_000, || format!("the log grew from {before} to {after} bytes, not by 20000"))
}

async fn stream_error(manifests: manifest_store::Client) -> capnp::Result<()> {
    let launcher = launcher_of(&manifests).await?;
    let mut request = launcher.upload_log_request();
    request.get().set_chunk(b"overload");
    let mut result = request.send().await;
    // The error of a streaming call shows on a later call of the stream (a
    // C++ server breaks the object: on any later call).
    for _ in 0..100 {
        if result.is_err() {
            break;
        }
        let mut request = launcher.upload_log_request();
        request.get().set_chunk(b"x");
        result = request.send().await;
        if let (Ok(()), Err(e)) = (&result, counters(&launcher).await) {
            result = Err(e);
        }
    }
    kind_is(result, ErrorKind::Overloaded, "the log is full")
}

async fn store_put_get(manifests: manifest_store::Client) -> capnp::Result<()> {
    let store = store_of(&manifests);
    put(&store, "a", |mut value| {
        value.set_name("A");
        value.set_id(1);
        Ok(())
    })
    .await?;
    let response = get(&store, "a").await?;
    ensure(response.get()?.get_found() && response.get()?.get_value()?.get_name()?.to_str()? == "A", || "a is not A".to_string())?;
    let response = get(&store, "missing").await?;
    ensure(!response.get()?.get_found(), || "a missing key was found".to_string())
}

async fn store_watch_observer(manifests: manifest_store::Client) -> capnp::Result<()> {
    use crate::application_capnp::outcome;
    let store = store_of(&manifests);
    let (watcher, seen) = observer();
    let mut request = store.watch_request();
    request.get().set_key("w")?;
    request.get().set_observer(watcher.clone());
    let response = request.send().promise.await?;
    match response.get()?.get_subscription()?.which()? {
        outcome::Failure(failure) => ensure(failure.get_code() == 404, || "not a 404".to_string())?,
        outcome::Ok(_) => return Err(Error::failed("w has a value already".to_string())),
    }
    // The server calls the observer back before the put returns.
    put(&store, "w", |mut value| {
        value.set_name("W1");
        Ok(())
    })
    .await?;
    let saw = seen.borrow().clone();
    ensure(saw == ["W1"], || format!("the observer saw {saw:?}"))?;
    let mut request = store.watch_request();
    request.get().set_key("w")?;
    request.get().set_observer(watcher);
    let response = request.send().promise.await?;
    match response.get()?.get_subscription()?.which()? {
        outcome::Ok(value) => ensure(value?.get_name()?.to_str()? == "W1", || "the subscription is not W1".to_string()),
        outcome::Failure(_) => Err(Error::failed("w has no value".to_string())),
    }
}

async fn manifest_publish(manifests: manifest_store::Client) -> capnp::Result<()> {
    let mut request = manifests.publish_request();
    let mut manifest = request.get().init_manifest();
    manifest.set_name("pub");
    manifest.set_id(77);
    let response = request.send().promise.await?;
    ensure(response.get()?.get_id() == 77, || "publish gave another id".to_string())?;
    let response = get(&store_of(&manifests), "pub").await?;
    ensure(response.get()?.get_found() && response.get()?.get_value()?.get_id() == 77, || "pub is not stored".to_string())
}

async fn caps_in_struct_and_list(manifests: manifest_store::Client) -> capnp::Result<()> {
    let store = store_of(&manifests);
    let launcher = launcher_of(&manifests).await?;
    let before = counters(&launcher).await?.0;
    let services: service::Client = launcher.clone().cast_to();
    put(&store, "samples", |mut value| {
        value.set_name("samples");
        value.set_launcher(launcher.clone());
        let samples = value.init_extension().init_as::<usage_samples::Builder<'_>>();
        let mut list = samples.init_services(2);
        list.set(0, services.clone().into_client_hook());
        list.set(1, services.clone().into_client_hook());
        Ok(())
    })
    .await?;
    let response = get(&store, "samples").await?;
    let value = response.get()?.get_value()?;
    let samples = value.get_extension().get_as::<usage_samples::Reader<'_>>()?;
    let list = samples.get_services()?;
    ensure(list.len() == 2, || format!("{} services, not 2", list.len()))?;
    for i in 0..list.len() {
        list.get(i)?.ping_request().send().promise.await?;
    }
    value.get_launcher()?.cast_to::<service::Client>().ping_request().send().promise.await?;
    let after = counters(&launcher).await?.0;
    ensure(after == before + 3, || format!("pings went from {before} to {after}, not up by 3"))
}

async fn error_failed(manifests: manifest_store::Client) -> capnp::Result<()> {
    let launcher = launcher_of(&manifests).await?;
    let mut request = launcher.launch_request();
    request.get().set_application_id(0);
    kind_is(request.send().promise.await, ErrorKind::Failed, "no application 0")
}

async fn error_unimplemented(manifests: manifest_store::Client) -> capnp::Result<()> {
    let launcher = launcher_of(&manifests).await?;
    // A method the interface does not have.
    let request = launcher.client.new_call::<capnp::any_pointer::Owned, capnp::any_pointer::Owned>(0xbb4a_ab3b_1592_e70c, 9, None);
    kind_is(request.send().promise.await, ErrorKind::Unimplemented, "")?;
    // An interface the object does not implement.
    let not_a_launcher: launcher::Client = manifests.clone().cast_to();
    let mut request = not_a_launcher.launch_request();
    request.get().set_application_id(1);
    kind_is(request.send().promise.await, ErrorKind::Unimplemented, "")
}

async fn cancel_call(manifests: manifest_store::Client) -> capnp::Result<()> {
    let launcher = launcher_of(&manifests).await?;
    let before = counters(&launcher).await?.3;
    let mut request = launcher.launch_request();
    request.get().set_application_id(999);
    let hanging = request.send();
    // A round trip: the call has reached the server.
    counters(&launcher).await?;
    drop(hanging);
    eventually("the canceled call", || {
        let launcher = launcher.clone();
        Box::pin(async move {
            let canceled = counters(&launcher).await?.3;
            ensure(canceled == before.wrapping_add(1), || format!("canceled calls went from {before} to {canceled}"))
        })
    })
    .await
}

async fn release_session(manifests: manifest_store::Client) -> capnp::Result<()> {
    let launcher = launcher_of(&manifests).await?;
    let before = counters(&launcher).await?.2;
    let mut request = launcher.launch_request();
    request.get().set_application_id(11);
    let response = request.send().promise.await?;
    let alive = counters(&launcher).await?.2;
    ensure(alive == before + 1, || format!("sessions alive went from {before} to {alive}, not up by 1"))?;
    drop(response);
    eventually("the released session", || {
        let launcher = launcher.clone();
        Box::pin(async move {
            let alive = counters(&launcher).await?.2;
            ensure(alive == before, || format!("sessions alive {alive}, not back to {before}"))
        })
    })
    .await
}

/// A launcher beside the client, which records the applications checked.
struct EchoLauncher {
    checked: Rc<RefCell<Vec<u64>>>,
}

impl service::Server for EchoLauncher {}

impl launcher::Server for EchoLauncher {
    fn check(self: Rc<Self>, params: launcher::CheckParams, mut results: launcher::CheckResults) -> impl Future<Output = Result<(), Error>> + 'static {
        async move {
            self.checked.borrow_mut().push(params.get()?.get_application_id());
            results.get().set_accepted(true);
            Ok(())
        }
    }
}

async fn embargo_loopback(manifests: manifest_store::Client) -> capnp::Result<()> {
    let store = store_of(&manifests);
    let checked = Rc::new(RefCell::new(Vec::new()));
    let echo: launcher::Client = new_client(EchoLauncher { checked: checked.clone() });
    put(&store, "echo", |mut value| {
        value.set_name("echo");
        value.set_launcher(echo);
        Ok(())
    })
    .await?;
    let mut request = store.get_request();
    request.get().set_key("echo")?;
    let got = request.send();
    // A promise in the results of the get: the first call goes to the
    // server, which passes it back once the get returns; the second is made
    // once the get returned, when the promise has resolved to the launcher
    // beside it, and must still come second.
    let echoed = got.pipeline.get_value().get_launcher();
    let check = |id: u64| {
        let mut request = echoed.check_request();
        request.get().set_application_id(id);
        request.send().promise
    };
    let first = check(1);
    got.promise.await?;
    let second = check(2);
    first.await?;
    second.await?;
    let checked = checked.borrow().clone();
    ensure(checked == [1, 2], || format!("the launcher saw {checked:?}"))
}

/// A session beside the client, whose uptime is 77.
struct StaticSession;

impl launcher::session::Server for StaticSession {
    fn status(self: Rc<Self>, _: launcher::session::StatusParams, mut results: launcher::session::StatusResults) -> impl Future<Output = Result<(), Error>> + 'static {
        results.get().set_uptime_seconds(77);
        async { Ok(()) }
    }
}

/// A launcher beside the client whose launch returns once told to.
struct HeldLauncher {
    release: RefCell<Option<capnp::event_loop::Receiver<()>>>,
}

impl service::Server for HeldLauncher {}

impl launcher::Server for HeldLauncher {
    fn launch(self: Rc<Self>, _: launcher::LaunchParams, mut results: launcher::LaunchResults) -> impl Future<Output = Result<(), Error>> + 'static {
        let release = self.release.borrow_mut().take();
        async move {
            if let Some(release) = release {
                let _ = release.await;
            }
            results.get().set_session(new_client(StaticSession));
            Ok(())
        }
    }
}

async fn promise_resolved_later(manifests: manifest_store::Client) -> capnp::Result<()> {
    let store = store_of(&manifests);
    let (release, held) = capnp::event_loop::oneshot();
    let local: launcher::Client = new_client(HeldLauncher { release: RefCell::new(Some(held)) });
    // A session not there yet: the server gets a promise of it, and later
    // the capability it resolves to.
    let launched = local.launch_request().send();
    let promised = launched.pipeline.get_session();
    put(&store, "promised", |mut value| {
        value.set_name("promised");
        value.init_extension().set_as_capability(promised.client.hook.add_ref());
        Ok(())
    })
    .await?;
    let _ = release.send(());
    launched.promise.await?;
    let response = get(&store, "promised").await?;
    let session: launcher::session::Client = response.get()?.get_value()?.get_extension().get_as_capability()?;
    let status = session.status_request().send().promise.await?;
    ensure(status.get()?.get_uptime_seconds() == 77, || "the promised session is not the one it resolved to".to_string())
}

type Case = fn(manifest_store::Client) -> Check;

/// The cases, in the order they run.
pub fn cases() -> Vec<(&'static str, Case)> {
    vec![
        ("store_get_bootstrap", |m| Box::pin(store_get_bootstrap(m))),
        ("service_ping_and_superclass", |m| Box::pin(service_ping_and_superclass(m))),
        ("service_describe", |m| Box::pin(service_describe(m))),
        ("launch_pipelined_status", |m| Box::pin(launch_pipelined_status(m))),
        ("session_stop", |m| Box::pin(session_stop(m))),
        ("check_named_structs", |m| Box::pin(check_named_structs(m))),
        ("history_default_limit", |m| Box::pin(history_default_limit(m))),
        ("upload_log_stream", |m| Box::pin(upload_log_stream(m))),
        ("store_put_get", |m| Box::pin(store_put_get(m))),
        ("store_watch_observer", |m| Box::pin(store_watch_observer(m))),
        ("manifest_publish", |m| Box::pin(manifest_publish(m))),
        ("caps_in_struct_and_list", |m| Box::pin(caps_in_struct_and_list(m))),
        ("error_failed", |m| Box::pin(error_failed(m))),
        ("error_unimplemented", |m| Box::pin(error_unimplemented(m))),
        ("cancel_call", |m| Box::pin(cancel_call(m))),
        ("release_session", |m| Box::pin(release_session(m))),
        ("embargo_loopback", |m| Box::pin(embargo_loopback(m))),
        ("promise_resolved_later", |m| Box::pin(promise_resolved_later(m))),
        // Last: a C++ server breaks an object whose streaming call failed.
        ("stream_error", |m| Box::pin(stream_error(m))),
    ]
}

/// Runs every case against `manifests`, printing each name and its
/// outcome; gives the number that failed.
pub async fn run_all(manifests: manifest_store::Client, only: Option<&str>) -> usize {
    let mut failed = 0;
    for (name, case) in cases() {
        if only.map_or(false, |o| o != name) {
            continue;
        }
        match case(manifests.clone()).await {
            Ok(()) => println!("{name} ... ok"),
            Err(e) => {
                println!("{name} ... FAIL: {e}");
                failed += 1;
            }
        }
    }
    failed
}
