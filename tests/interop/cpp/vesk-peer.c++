// The C++ peer of the vesk-package interface checks, written against
// Debian's libcapnp-rpc from the C++ module capnpc-c++ makes of
// schemas/application.capnp:
//
//     vesk-peer serve ADDRESS      serves as the Rust side does (tests/interop/src/server.rs)
//     vesk-peer client ADDRESS     runs the table of cases (tests/interop/src/cases.rs), by name
//
// ADDRESS is HOST:PORT or unix:PATH. The client prints "NAME ... ok" or
// "NAME ... FAIL: why" for each case and exits 1 when one fails.

#include "application.capnp.h"

#include <capnp/ez-rpc.h>
#include <capnp/message.h>
#include <kj/debug.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using Key = capnp::Text;
using Value = Application;
using TheStore = Store<Key, Value>;
using Observer = TheStore::Observer;

// ---------------------------------------------------------------------------
// The server.

struct Counters {
  uint64_t pings = 0;
  uint32_t logBytes = 0;
  int32_t liveSessions = 0;
  uint8_t canceled = 0;
};

const char* platformName(Platform platform) {
  switch (platform) {
    case Platform::LINUX: return "linux";
    case Platform::MACOS: return "macos";
    case Platform::WINDOWS: return "windows";
    case Platform::WEB: return "web";
  }
  return "?";
}

class SessionImpl final: public Launcher::Session::Server {
public:
  SessionImpl(uint64_t id, Counters& counters): id(id), counters(counters) { ++counters.liveSessions; }
  ~SessionImpl() noexcept(false) { --counters.liveSessions; }

  kj::Promise<void> stop(StopContext context) override {
    running = false;
    return kj::READY_NOW;
  }

  kj::Promise<void> status(StatusContext context) override {
    auto results = context.getResults();
    results.setRunning(running);
    results.setUptimeSeconds(id);
    return kj::READY_NOW;
  }

private:
  uint64_t id;
  bool running = true;
  Counters& counters;
};

class LauncherImpl final: public Launcher::Server {
public:
  kj::Promise<void> ping(PingContext context) override {
    ++counters.pings;
    return kj::READY_NOW;
  }

  kj::Promise<void> describe(DescribeContext context) override {
    auto manifest = context.getResults().initManifest();
    manifest.setId(7);
    manifest.setName("vesk");
    manifest.initVersion().setMajor(2);
    manifest.setDownloadCount(counters.pings);
    manifest.setSizeBytes(counters.logBytes);
    manifest.setReviewCount(counters.liveSessions);
    manifest.setAgeRating(counters.canceled);
    return kj::READY_NOW;
  }

  kj::Promise<void> launch(LaunchContext context) override {
    uint64_t id = context.getParams().getApplicationId();
    if (id == 0) throw KJ_EXCEPTION(FAILED, "no application 0");
    if (id == 999) {
      // A C++ server's call ends on the caller's Finish only when it allows it.
      context.allowCancellation();
      return kj::Promise<void>(kj::NEVER_DONE).attach(kj::defer([this]() { ++counters.canceled; }));
    }
    context.getResults().setSession(kj::heap<SessionImpl>(id, counters));
    return kj::READY_NOW;
  }

  kj::Promise<void> check(CheckContext context) override {
    auto query = context.getParams();
    uint64_t id = query.getApplicationId();
    auto report = context.getResults();
    report.setAccepted(id != 0);
    auto outcome = report.initOutcome();
    if (id == 0) {
      auto failure = outcome.initFailure();
      failure.setCode(404);
      failure.setReason("no application 0");
    } else {
      auto text = kj::str(id, " on ", platformName(query.getPlatform()), " with ", query.getArguments().size());
      outcome.setOk(text);
    }
    return kj::READY_NOW;
  }

  kj::Promise<void> uploadLog(UploadLogContext context) override {
    auto chunk = context.getParams().getChunk();
    if (chunk == capnp::Data::Reader(reinterpret_cast<const kj::byte*>("overload"), 8)) {
      throw KJ_EXCEPTION(OVERLOADED, "the log is full");
    }
    counters.logBytes += chunk.size();
    return kj::READY_NOW;
  }

  kj::Promise<void> history(HistoryContext context) override {
    uint32_t limit = context.getParams().getLimit();
    auto page = context.getResults().initPage();
    page.setTotal(limit);
    auto entries = page.initEntries(kj::min(limit, 3u));
    for (uint32_t i = 0; i < entries.size(); i++) {
      entries[i].setRank(i);
      entries[i].initItem().setMajor(i);
    }
    return kj::READY_NOW;
  }

private:
  Counters counters;
};

class ManifestStoreImpl final: public ManifestStore::Server {
public:
  ManifestStoreImpl() {
    auto stored = kj::heap<capnp::MallocMessageBuilder>();
    auto vesk = stored->initRoot<Application>();
    vesk.setId(7);
    vesk.setName("vesk");
    vesk.setLauncher(kj::heap<LauncherImpl>());
    entries["vesk"] = kj::mv(stored);
  }

  kj::Promise<void> get(GetContext context) override {
    auto found = entries.find(std::string(context.getParams().getKey()));
    if (found != entries.end()) {
      auto results = context.getResults();
      results.setValue(found->second->getRoot<Application>().asReader());
      results.setFound(true);
    }
    return kj::READY_NOW;
  }

  kj::Promise<void> put(PutContext context) override {
    auto params = context.getParams();
    std::string key = params.getKey();
    auto stored = kj::heap<capnp::MallocMessageBuilder>();
    stored->setRoot(params.getValue());
    auto value = stored->getRoot<Application>().asReader();
    entries[key] = kj::mv(stored);
    // Each watcher in turn, the put returning after the last.
    kj::Promise<void> told = kj::READY_NOW;
    for (auto& watcher: watchers[key]) {
      auto request = watcher.changedRequest();
      request.setValue(value);
      told = told.then([request = kj::mv(request)]() mutable { return request.send().ignoreResult(); });
    }
    return told;
  }

  kj::Promise<void> watch(WatchContext context) override {
    auto params = context.getParams();
    std::string key = params.getKey();
    watchers[key].push_back(params.getObserver());
    auto subscription = context.getResults().initSubscription();
    auto found = entries.find(key);
    if (found != entries.end()) {
      subscription.setOk(found->second->getRoot<Application>().asReader());
    } else {
      auto failure = subscription.initFailure();
      failure.setCode(404);
      failure.setReason("no such key");
    }
    return kj::READY_NOW;
  }

  kj::Promise<void> publish(PublishContext context) override {
    auto manifest = context.getParams().getManifest();
    auto stored = kj::heap<capnp::MallocMessageBuilder>();
    stored->setRoot(manifest);
    entries[std::string(manifest.getName())] = kj::mv(stored);
    context.getResults().setId(manifest.getId());
    return kj::READY_NOW;
  }

private:
  std::map<std::string, kj::Own<capnp::MallocMessageBuilder>> entries;
  std::map<std::string, std::vector<Observer::Client>> watchers;
};

// ---------------------------------------------------------------------------
// The client: the cases.

struct CaseFailed {
  std::string why;
};

void ensure(bool ok, const std::string& why) {
  if (!ok) throw CaseFailed{why};
}

class ObserverImpl final: public Observer::Server {
public:
  explicit ObserverImpl(std::vector<std::string>& seen): seen(seen) {}

  kj::Promise<void> changed(ChangedContext context) override {
    seen.push_back(context.getParams().getValue().getName());
    return kj::READY_NOW;
  }

private:
  std::vector<std::string>& seen;
};

struct Peer {
  ManifestStore::Client manifests;
  kj::WaitScope& waitScope;

  TheStore::Client store() { return manifests.castAs<TheStore>(); }

  Launcher::Client launcher() {
    auto request = store().getRequest();
    request.setKey("vesk");
    return request.send().wait(waitScope).getValue().getLauncher();
  }

  struct Counted {
    uint64_t pings;
    uint32_t logBytes;
    int32_t liveSessions;
    uint8_t canceled;
  };

  Counted counters(Launcher::Client launcher) {
    auto response = launcher.castAs<Service>().describeRequest().send().wait(waitScope);
    auto manifest = response.getManifest();
    return {manifest.getDownloadCount(), manifest.getSizeBytes(), manifest.getReviewCount(), manifest.getAgeRating()};
  }

  template <typename Build>
  void put(const char* key, Build&& build) {
    auto request = store().putRequest();
    request.setKey(key);
    build(request.initValue());
    request.send().wait(waitScope);
  }

  capnp::Response<TheStore::GetResults> get(const char* key) {
    auto request = store().getRequest();
    request.setKey(key);
    return request.send().wait(waitScope);
  }

  template <typename Call>
  void expectError(Call&& call, kj::Exception::Type type, const char* text) {
    try {
      call();
    } catch (const kj::Exception& e) {
      ensure(e.getType() == type && std::string(e.getDescription().cStr()).find(text) != std::string::npos,
             std::string("an unexpected error: ") + e.getDescription().cStr());
      return;
    }
    throw CaseFailed{"expected an error, got none"};
  }

  template <typename Probe>
  void eventually(const char* what, Probe&& probe) {
    for (int i = 0; i < 50; i++) {
      if (probe()) return;
    }
    throw CaseFailed{what};
  }
};

void storeGetBootstrap(Peer& peer) {
  auto response = peer.get("vesk");
  auto value = response.getValue();
  ensure(response.getFound() && value.getId() == 7 && value.getName() == "vesk" && value.hasLauncher(), "vesk is not there as served");
}

void servicePingAndSuperclass(Peer& peer) {
  auto launcher = peer.launcher();
  auto before = peer.counters(launcher).pings;
  Service::Client service = launcher;
  service.pingRequest().send().wait(peer.waitScope);
  launcher.castAs<Service>().pingRequest().send().wait(peer.waitScope);
  ensure(peer.counters(launcher).pings == before + 2, "pings did not go up by 2");
}

void serviceDescribe(Peer& peer) {
  auto response = peer.launcher().castAs<Service>().describeRequest().send().wait(peer.waitScope);
  auto manifest = response.getManifest();
  ensure(manifest.getId() == 7 && manifest.getName() == "vesk" && manifest.getVersion().getMajor() == 2 && manifest.getVersion().getMinor() == 0,
         "the manifest is not the one served");
}

void launchPipelinedStatus(Peer& peer) {
  auto request = peer.launcher().launchRequest();
  request.setApplicationId(42);
  request.setPlatform(Platform::WEB);
  auto arguments = request.initArguments(2);
  arguments.set(0, "-x");
  arguments.set(1, "-y");
  auto launched = request.send();
  auto status = launched.getSession().statusRequest().send().wait(peer.waitScope);
  ensure(status.getRunning() && status.getUptimeSeconds() == 42, "the pipelined status is not the new session's");
  ensure(launched.wait(peer.waitScope).hasSession(), "the launch gave no session");
}

void sessionStop(Peer& peer) {
  auto request = peer.launcher().launchRequest();
  request.setApplicationId(5);
  auto session = request.send().wait(peer.waitScope).getSession();
  auto stop = session.stopRequest();
  stop.setForce(true);
  stop.send().wait(peer.waitScope);
  auto status = session.statusRequest().send().wait(peer.waitScope);
  ensure(!status.getRunning() && status.getUptimeSeconds() == 5, "the session still runs");
}

void checkNamedStructs(Peer& peer) {
  auto launcher = peer.launcher();
  {
    auto request = launcher.checkRequest();
    request.setApplicationId(9);
    request.setPlatform(Platform::MACOS);
    request.initArguments(1).set(0, "a");
    auto report = request.send().wait(peer.waitScope);
    auto outcome = report.getOutcome();
    ensure(outcome.which() == Outcome<capnp::Text>::OK && report.getAccepted() && outcome.getOk() == "9 on macos with 1",
           "the report is not the one for 9");
  }
  {
    auto request = launcher.checkRequest();
    request.setApplicationId(0);
    auto report = request.send().wait(peer.waitScope);
    auto outcome = report.getOutcome();
    ensure(outcome.which() == Outcome<capnp::Text>::FAILURE && !report.getAccepted() && outcome.getFailure().getCode() == 404 &&
               outcome.getFailure().getReason() == "no application 0",
           "the refusal of 0 is not as served");
  }
}

void historyDefaultLimit(Peer& peer) {
  auto launcher = peer.launcher();
  struct Row {
    bool setLimit;
    uint32_t limit, total, entries;
  };
  for (auto row: {Row{false, 0, 20, 3}, Row{true, 2, 2, 2}}) {
    auto request = launcher.historyRequest();
    if (row.setLimit) request.setLimit(row.limit);
    auto response = request.send().wait(peer.waitScope);
    auto page = response.getPage();
    auto list = page.getEntries();
    ensure(page.getTotal() == row.total && list.size() == row.entries, "the page has another total or length");
    for (uint32_t i = 0; i < list.size(); i++) {
      ensure(list[i].getRank() == i && list[i].getItem().getMajor() == i, "an entry is not its version");
    }
  }
}

void uploadLogStream(Peer& peer) {
  auto launcher = peer.launcher();
  auto before = peer.counters(launcher).logBytes;
  kj::byte chunk[1000];
  memset(chunk, 7, sizeof(chunk));
  for (int i = 0; i < 20; i++) {
    auto request = launcher.uploadLogRequest();
    request.setChunk(kj::arrayPtr(chunk, sizeof(chunk)));
    request.send().wait(peer.waitScope);
  }
  ensure(peer.counters(launcher).logBytes == before + 20000, "the log did not grow by 20000 bytes");
}

void streamError(Peer& peer) {
  auto launcher = peer.launcher();
  peer.expectError(
      [&]() {
        auto request = launcher.uploadLogRequest();
        request.setChunk(kj::arrayPtr(reinterpret_cast<const kj::byte*>("overload"), 8));
        request.send().wait(peer.waitScope);
        // The error of a streaming call shows on a later call of the stream
        // (a C++ server breaks the object: on any later call).
        for (int i = 0; i < 100; i++) {
          auto more = launcher.uploadLogRequest();
          more.setChunk(kj::arrayPtr(reinterpret_cast<const kj::byte*>("x"), 1));
          more.send().wait(peer.waitScope);
          peer.counters(launcher);
        }
      },
      kj::Exception::Type::OVERLOADED, "the log is full");
}

void storePutGet(Peer& peer) {
  peer.put("a", [](Application::Builder value) {
    value.setName("A");
    value.setId(1);
  });
  auto found = peer.get("a");
  ensure(found.getFound() && found.getValue().getName() == "A", "a is not A");
  ensure(!peer.get("missing").getFound(), "a missing key was found");
}

void storeWatchObserver(Peer& peer) {
  std::vector<std::string> seen;
  Observer::Client watcher = kj::heap<ObserverImpl>(seen);
  {
    auto request = peer.store().watchRequest();
    request.setKey("w");
    request.setObserver(watcher);
    auto response = request.send().wait(peer.waitScope);
    auto subscription = response.getSubscription();
    ensure(subscription.which() == Outcome<Application>::FAILURE && subscription.getFailure().getCode() == 404, "not a 404");
  }
  peer.put("w", [](Application::Builder value) { value.setName("W1"); });
  ensure(seen == std::vector<std::string>{"W1"}, "the observer did not see W1");
  auto request = peer.store().watchRequest();
  request.setKey("w");
  request.setObserver(watcher);
  auto response = request.send().wait(peer.waitScope);
  auto subscription = response.getSubscription();
  ensure(subscription.which() == Outcome<Application>::OK && subscription.getOk().getName() == "W1", "the subscription is not W1");
}

void manifestPublish(Peer& peer) {
  auto request = peer.manifests.publishRequest();
  auto manifest = request.initManifest();
  manifest.setName("pub");
  manifest.setId(77);
  ensure(request.send().wait(peer.waitScope).getId() == 77, "publish gave another id");
  auto found = peer.get("pub");
  ensure(found.getFound() && found.getValue().getId() == 77, "pub is not stored");
}

void capsInStructAndList(Peer& peer) {
  auto launcher = peer.launcher();
  auto before = peer.counters(launcher).pings;
  peer.put("samples", [&](Application::Builder value) {
    value.setName("samples");
    value.setLauncher(launcher);
    auto services = value.initExtension().initAs<UsageSamples>().initServices(2);
    services.set(0, launcher);
    services.set(1, launcher);
  });
  auto response = peer.get("samples");
  auto value = response.getValue();
  auto list = value.getExtension().getAs<UsageSamples>().getServices();
  ensure(list.size() == 2, "not 2 services");
  for (auto service: list) service.pingRequest().send().wait(peer.waitScope);
  value.getLauncher().castAs<Service>().pingRequest().send().wait(peer.waitScope);
  ensure(peer.counters(launcher).pings == before + 3, "pings did not go up by 3");
}

void errorFailed(Peer& peer) {
  auto launcher = peer.launcher();
  peer.expectError(
      [&]() {
        auto request = launcher.launchRequest();
        request.setApplicationId(0);
        request.send().wait(peer.waitScope);
      },
      kj::Exception::Type::FAILED, "no application 0");
}

void errorUnimplemented(Peer& peer) {
  auto launcher = peer.launcher();
  peer.expectError([&]() { launcher.typelessRequest(0xbb4aab3b1592e70cull, 9, nullptr).send().wait(peer.waitScope); },
                   kj::Exception::Type::UNIMPLEMENTED, "");
  peer.expectError(
      [&]() {
        auto request = peer.manifests.castAs<Launcher>().launchRequest();
        request.setApplicationId(1);
        request.send().wait(peer.waitScope);
      },
      kj::Exception::Type::UNIMPLEMENTED, "");
}

void cancelCall(Peer& peer) {
  auto launcher = peer.launcher();
  auto before = peer.counters(launcher).canceled;
  {
    auto request = launcher.launchRequest();
    request.setApplicationId(999);
    auto hanging = request.send();
    peer.counters(launcher);
  }
  peer.eventually("the canceled call", [&]() { return peer.counters(launcher).canceled == uint8_t(before + 1); });
}

void releaseSession(Peer& peer) {
  auto launcher = peer.launcher();
  auto before = peer.counters(launcher).liveSessions;
  {
    auto request = launcher.launchRequest();
    request.setApplicationId(11);
    auto response = request.send().wait(peer.waitScope);
    ensure(peer.counters(launcher).liveSessions == before + 1, "no new session alive");
  }
  peer.eventually("the released session", [&]() { return peer.counters(launcher).liveSessions == before; });
}

// A launcher beside the client, which records the applications checked.
class EchoLauncher final: public Launcher::Server {
public:
  explicit EchoLauncher(std::vector<uint64_t>& checked): checked(checked) {}

  kj::Promise<void> check(CheckContext context) override {
    checked.push_back(context.getParams().getApplicationId());
    context.getResults().setAccepted(true);
    return kj::READY_NOW;
  }

private:
  std::vector<uint64_t>& checked;
};

void embargoLoopback(Peer& peer) {
  std::vector<uint64_t> checked;
  Launcher::Client echo = kj::heap<EchoLauncher>(checked);
  peer.put("echo", [&](Application::Builder value) {
    value.setName("echo");
    value.setLauncher(echo);
  });
  auto request = peer.store().getRequest();
  request.setKey("echo");
  auto got = request.send();
  // A promise in the results of the get: the first call goes to the
  // server, which passes it back once the get returns; the second is made
  // once the get returned, when the promise has resolved to the launcher
  // beside it, and must still come second.
  auto echoed = got.getValue().getLauncher();
  auto check = [&](uint64_t id) {
    auto call = echoed.checkRequest();
    call.setApplicationId(id);
    return call.send();
  };
  auto first = check(1);
  got.wait(peer.waitScope);
  auto second = check(2);
  first.wait(peer.waitScope);
  second.wait(peer.waitScope);
  ensure(checked == std::vector<uint64_t>{1, 2}, "the launcher saw the calls out of order");
}

// A session beside the client, whose uptime is 77.
class StaticSession final: public Launcher::Session::Server {
public:
  kj::Promise<void> status(StatusContext context) override {
    context.getResults().setUptimeSeconds(77);
    return kj::READY_NOW;
  }
};

// A launcher beside the client whose launch returns once told to.
class HeldLauncher final: public Launcher::Server {
public:
  explicit HeldLauncher(kj::Promise<void> released): released(released.fork()) {}

  kj::Promise<void> launch(LaunchContext context) override {
    return released.addBranch().then([context]() mutable { context.getResults().setSession(kj::heap<StaticSession>()); });
  }

private:
  kj::ForkedPromise<void> released;
};

void promiseResolvedLater(Peer& peer) {
  auto held = kj::newPromiseAndFulfiller<void>();
  Launcher::Client local = kj::heap<HeldLauncher>(kj::mv(held.promise));
  // A session not there yet: the server gets a promise of it, and later the
  // capability it resolves to.
  auto launched = local.launchRequest().send();
  Launcher::Session::Client promised = launched.getSession();
  peer.put("promised", [&](Application::Builder value) {
    value.setName("promised");
    value.initExtension().setAs<Launcher::Session>(promised);
  });
  held.fulfiller->fulfill();
  launched.wait(peer.waitScope);
  auto response = peer.get("promised");
  auto session = response.getValue().getExtension().getAs<Launcher::Session>();
  auto status = session.statusRequest().send().wait(peer.waitScope);
  ensure(status.getUptimeSeconds() == 77, "the promised session is not the one it resolved to");
}

struct Case {
  const char* name;
  void (*run)(Peer&);
};

const Case CASES[] = {
    {"store_get_bootstrap", storeGetBootstrap},
    {"service_ping_and_superclass", servicePingAndSuperclass},
    {"service_describe", serviceDescribe},
    {"launch_pipelined_status", launchPipelinedStatus},
    {"session_stop", sessionStop},
    {"check_named_structs", checkNamedStructs},
    {"history_default_limit", historyDefaultLimit},
    {"upload_log_stream", uploadLogStream},
    {"store_put_get", storePutGet},
    {"store_watch_observer", storeWatchObserver},
    {"manifest_publish", manifestPublish},
    {"caps_in_struct_and_list", capsInStructAndList},
    {"error_failed", errorFailed},
    {"error_unimplemented", errorUnimplemented},
    {"cancel_call", cancelCall},
    {"release_session", releaseSession},
    {"embargo_loopback", embargoLoopback},
    {"promise_resolved_later", promiseResolvedLater},
    // Last: a C++ server breaks an object whose streaming call failed.
    {"stream_error", streamError},
};

int runCases(const char* address, const char* only) {
  capnp::EzRpcClient client(address);
  Peer peer{client.getMain<ManifestStore>(), client.getWaitScope()};
  int failed = 0;
  for (const auto& c: CASES) {
    if (only != nullptr && std::string(only) != c.name) continue;
    try {
      c.run(peer);
      std::cout << c.name << " ... ok" << std::endl;
    } catch (const CaseFailed& e) {
      std::cout << c.name << " ... FAIL: " << e.why << std::endl;
      failed++;
    } catch (const kj::Exception& e) {
      std::cout << c.name << " ... FAIL: " << e.getDescription().cStr() << std::endl;
      failed++;
    }
  }
  return failed;
}

}  // namespace

int main(int argc, const char* argv[]) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (argc < 3 || (mode != "serve" && mode != "client")) {
    std::cerr << "usage: vesk-peer serve ADDRESS | client ADDRESS [CASE]" << std::endl;
    return 2;
  }
  if (mode == "serve") {
    capnp::EzRpcServer server(kj::heap<ManifestStoreImpl>(), argv[2]);
    auto& waitScope = server.getWaitScope();
    uint port = server.getPort().wait(waitScope);
    if (port == 0) {
      std::cout << "Listening on Unix socket..." << std::endl;
    } else {
      std::cout << "Listening on port " << port << "..." << std::endl;
    }
    kj::NEVER_DONE.wait(waitScope);
  }
  int failed = runCases(argv[2], argc > 3 ? argv[3] : nullptr);
  if (failed > 0) {
    std::cerr << "vesk-peer: " << failed << " cases failed" << std::endl;
    return 1;
  }
  return 0;
}
