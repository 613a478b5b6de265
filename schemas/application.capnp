# Applications as the catalogue knows them: their manifests, releases,
# resource limits, and the services that launch and configure them.
@0xa05f6fc88d90aa43;

using Rust = import "rust.capnp";

# ---------------------------------------------------------------------------
# Annotations

annotation displayLabel @0xd3a1c6f0e5b24a01 (struct, enum, enumerant, field, interface, file) :Text;
# A human-readable label for catalogue pages.

annotation introducedIn @0xd3a1c6f0e5b24a02 (struct, field, method, const) :Version;
# The first application-format version that carries the item.

annotation experimental @0xd3a1c6f0e5b24a03 (struct, field, interface, method) :Void;
# The item may change or vanish without notice.

annotation sortWeight @0xd3a1c6f0e5b24a04 (enumerant, field) :Int32;
# Position in catalogue listings; lower comes first.

$displayLabel("Application catalogue");

# ---------------------------------------------------------------------------
# Constants

const formatRevision :UInt16 = 3;
const catalogueEnabled :Bool = true;
const noQuota :Void = void;
const minPriority :Int8 = -128;
const defaultNice :Int16 = -5;
const unsetTimestamp :Int64 = -9223372036854775808;
const quotaUnlimited :UInt64 = 18446744073709551615;
const maxIconBytes :UInt32 = 1048576;
const defaultChannelMask :UInt8 = 255;
const timeoutSeconds :Int32 = -1;
const defaultCpuShare :Float32 = 0.1;
const backoffFactor :Float64 = 1.5;
const noDeadline :Float64 = inf;
const unknownRating :Float32 = nan;
const welcomeText :Text = "Welcome to \"Vesk\"!\n\tInstall something.";
const pngMagic :Data = 0x"89 50 4e 47 0d 0a 1a 0a";
const defaultPlatforms :List(Platform) = [linux, macos, web];
const reservedPorts :List(UInt16) = [22, 80, 443];
const mirrorHosts :List(Text) = ["mirror-a.example.org", "mirror-b.example.org"];
const stableChannels :List(List(Text)) = [["stable"], ["beta", "nightly"]];
const baselineVersion :Version = (major = 1, minor = 0, patch = 0, preRelease = "rc.1");
const preferredPlatform :Platform = linux $introducedIn(major = 2);

# ---------------------------------------------------------------------------
# Plain data

enum Platform $displayLabel("Platform") {
  linux @0 $sortWeight(1);
  macos @1 $displayLabel("macOS");
  windows @2;
  web @3 $Rust.name("browser");
}

enum Permission {
  network @0;
  storage @1;
  camera @2;
  microphone @3;
  location @4;
  notifications @5;
}

struct Version {
  major @0 :UInt16;
  minor @1 :UInt16;
  patch @2 :UInt32;
  preRelease @3 :Text;
  buildMetadata @4 :Data;
}

struct Checksum {
  algorithm @0 :Algorithm = sha256;
  digest @1 :Data;

  enum Algorithm {
    sha256 @0;
    sha512 @1;
    blake3 @2;
  }
}

# One page of a longer listing. The entries, the cursor and the page hint are
# declared inside the generic scope and inherit its parameter.
struct Page(Item) {
  entries @0 :List(Entry);
  total @1 :UInt32;
  cursor @2 :Cursor;
  caption @3 :Text $pageHint("shown above the list");

  struct Entry {
    item @0 :Item;
    rank @1 :UInt32;
  }

  struct Cursor {
    offset @0 :UInt32;
    last @1 :Item;
  }

  annotation pageHint @0xd3a1c6f0e5b24a05 (field) :Text;
}

struct Pair(First, Second) {
  first @0 :First;
  second @1 :Second;
}

# The result of an operation that may fail.
struct Outcome(Value) {
  union {
    ok @0 :Value;
    failure :group {
      code @1 :UInt16;
      reason @2 :Text = "unknown";
    }
  }
  attempts @3 :UInt8 = 1;
}

# ---------------------------------------------------------------------------
# The manifest

struct Application $displayLabel("Application manifest") $introducedIn(major = 1) {
  const maxNameLength :UInt32 = 64;

  id @0 :UInt64;
  name @1 :Text = "untitled";
  summary @2 :Text $Rust.option;
  version @3 :Version = (major = 1, minor = 0, patch = 0);
  platforms @4 :List(Platform) = [linux, macos];
  permissions @5 :List(Permission);
  icon @6 :Data = 0x"89504e47";
  screenshots @7 :List(Data);
  keywords @8 :List(Text) = ["tool", "utility"];
  checksums @9 :List(Checksum);
  sponsored @10 :Bool $experimental;
  rating @11 :Float32 = 4.5;
  popularity @12 :Float64 = -0.25;
  ageRating @13 :UInt8 = 12;
  priority @14 :Int8 = -3;
  downloadCount @15 :UInt64;
  sizeBytes @16 :UInt32 $displayLabel("Download size");
  releasedAt @17 :Int64 = -1;
  reviewCount @18 :Int32;
  screenWidth @19 :UInt16 = 1280;
  niceLevel @20 :Int16 = -5;
  reserved @21 :Void;
  extension @22 :AnyPointer;
  recentVersions @23 :Page(Version);
  aliases @24 :List(Pair(Text, Text));
  launcher @25 :Launcher;
  tagMatrix @26 :List(List(Text));
  legacyId @27 :UInt32 $Rust.name("oldId");
  changelog @28 :Text $Rust.option $sortWeight(5);

  # How the application runs.
  delivery :union {
    native :group {
      executable @29 :Text;
      architecture @30 :Architecture = x8664;
    }
    web :group {
      url @31 :Text;
      offlineCapable @32 :Bool = true;
    }
    plugin @33 :Text;
  }

  union {
    unreleased @34 :Void;
    released @35 :Release;
    withdrawn :group {
      reason @36 :Text;
      since @37 :Int64;
      replacement :union {
        none @38 :Void;
        successorId @39 :UInt64;
      }
    }
  }

  limits :group {
    maxMemoryMb @40 :UInt32 = 512;
    cpuShare @41 :Float32 = 0.5;
    storage :union {
      unlimited @42 :Void;
      quotaBytes @43 :UInt64;
    }
  }

  enum Architecture {
    x8664 @0;
    aarch64 @1;
    riscv64 @2;
  }

  struct Release {
    channel @0 :Channel = stable;
    publishedAt @1 :Int64;
    notes @2 :Text;
    checksum @3 :Checksum = (algorithm = sha512, digest = 0x"00ff");

    enum Channel {
      stable @0;
      beta @1;
      nightly @2;
    }
  }
}

# Resource usage samples, one list per measured quantity.
struct UsageSamples {
  heartbeats @0 :List(Void);
  online @1 :List(Bool) = [true, false, true];
  cpuPercent @2 :List(UInt8);
  temperature @3 :List(Int8);
  threads @4 :List(UInt16);
  deltas @5 :List(Int16);
  memoryPages @6 :List(UInt32);
  latencyMicros @7 :List(Int32);
  bytesRead @8 :List(UInt64);
  clockOffsets @9 :List(Int64);
  loadAverage @10 :List(Float32) = [0.5, 1.25];
  energyJoules @11 :List(Float64);
  histogram @12 :List(List(UInt32)) = [[1, 2], [3]];
  services @13 :List(Service);
}

struct LaunchQuery {
  applicationId @0 :UInt64;
  platform @1 :Platform = linux;
  arguments @2 :List(Text);
}

struct LaunchReport {
  accepted @0 :Bool;
  outcome @1 :Outcome(Text);
}

# ---------------------------------------------------------------------------
# Services

interface Service $displayLabel("Service") {
  ping @0 () -> ();
  describe @1 () -> (manifest :Application);
}

interface Launcher extends(Service) {
  launch @0 (applicationId :UInt64, platform :Platform, arguments :List(Text)) -> (session :Session);
  check @1 LaunchQuery -> LaunchReport;
  uploadLog @2 (chunk :Data) -> stream $experimental;
  history @3 (limit :UInt32 = 20) -> (page :Page(Version)) $introducedIn(major = 2);

  interface Session {
    stop @0 (force :Bool = false) -> ();
    status @1 () -> (running :Bool, uptimeSeconds :UInt64);
  }
}

# A keyed store whose watchers are told about changes.
interface Store(Key, Value) {
  get @0 (key :Key) -> (value :Value, found :Bool);
  put @1 (key :Key, value :Value) -> ();
  watch @2 (key :Key, observer :Observer) -> (subscription :Outcome(Value));

  interface Observer {
    changed @0 (value :Value) -> ();
  }
}

interface ManifestStore extends(Store(Text, Application)) {
  publish @0 (manifest :Application) -> (id :UInt64);
}
