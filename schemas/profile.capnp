# User profiles: who the user is, what they installed, how they like things.
@0xcc6d2a5d22da90ef;

using Rust = import "rust.capnp";
using App = import "application.capnp";

$App.displayLabel("User profiles");

const guestName :Text = "Guest";
const defaultThemes :List(Preferences.Theme) = [light, dark];
const guestProfile :Profile = (userId = 0, displayName = "Guest", role = guest, preferences = (theme = light));
const starterApps :List(App.LaunchQuery) = [(applicationId = 1), (applicationId = 2, platform = web)];
const defaultTheme :Preferences.Theme = system;
const avatarPlaceholder :Data = 0x"ffd8ff";
const profileSchemaRevision :UInt8 = 7;

struct Profile $App.displayLabel("Profile") {
  userId @0 :UInt64;
  displayName @1 :Text $Rust.name("handle");
  email @2 :Text $Rust.option;
  avatar @3 :Data $Rust.option;
  locale @4 :Text = "en-GB";
  birthday @5 :Date $Rust.option;
  installed @6 :List(Installation);
  preferences @7 :Preferences = (theme = dark, fontScale = 1.25);
  role @8 :Role = member;
  history @9 :App.Page(Activity);
  favorites @10 :List(App.Pair(Text, App.Application));
  session @11 :App.Launcher.Session;
  extra @12 :AnyPointer;
  lastResult @13 :App.Outcome(Installation);

  contact :union {
    unlisted @14 :Void;
    phone @15 :Text;
    postal :group {
      street @16 :Text;
      city @17 :Text;
      postcode @18 :Text;
      country @19 :Text = "NL";
    }
  }

  enum Role {
    guest @0;
    member @1;
    moderator @2;
    admin @3 $Rust.name("administrator");
  }
}

struct Date $Rust.name("CalendarDate") {
  year @0 :Int16 = 1970;
  month @1 :UInt8 = 1;
  day @2 :UInt8 = 1;
}

struct Installation {
  app @0 :App.Application;
  installedAt @1 :Int64;
  platform @2 :App.Platform = web;
  autoUpdate @3 :Bool = true;
  launcher @4 :App.Launcher;
  grantedPermissions @5 :List(App.Permission) = [network, storage];
}

struct Preferences {
  theme @0 :Theme = system;
  fontScale @1 :Float32 = 1.0;
  shortcuts @2 :List(Shortcut);

  notifications :group {
    enabled @3 :Bool = true;
    channel :union {
      email @4 :Void;
      push :group {
        deviceTokens @5 :List(Text);
        quietHours @6 :List(List(UInt8)) = [[22, 23], [0, 1, 2, 3, 4, 5, 6]];
      }
    }
  }

  enum Theme {
    system @0;
    light @1;
    dark @2;
  }

  struct Shortcut {
    keys @0 :Text;
    action @1 :Text;
  }
}

struct Activity {
  at @0 :Int64;
  union {
    launched @1 :UInt64;
    installed @2 :Installation;
    signedIn :group {
      device @3 :Text;
      trusted @4 :Bool;
    }
  }
}

interface ProfileService extends(App.Service) {
  getProfile @0 (userId :UInt64) -> (profile :Profile);
  updatePreferences @1 (userId :UInt64, preferences :Preferences) -> ();
  settings @2 () -> (store :PreferenceStore);
  uploadAvatar @3 (chunk :Data) -> stream;
  launcherFor @4 App.LaunchQuery -> (launcher :App.Launcher);
}

interface PreferenceStore extends(App.Store(Text, Preferences)) {
  reset @0 () -> ();
}
