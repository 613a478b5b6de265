#!/usr/bin/env bash
# crates/tolvane-build as its users get it:
# - its own tests (the error table among them), examples and documentation
#   examples, with cargo test;
# - `cargo package` gives a small tarball; unpacked in a scratch folder
#   outside the repository, it is the build dependency of a fresh crate
#   there, whose build script generates with the bundled generator (built
#   from the tarball's C++ sources with CMake; no generator on PATH, none
#   named by TOLVANE_PLUGIN) and writes a module file; the crate compiles
#   against the runtime; a rebuild with nothing changed runs no
#   build script and no CMake;
# - the packaged sources configure without GoogleTest (tests off), Release
#   when no build type is given.
# Both builds use the one CARGO_TARGET_DIR, where the bundled generator is
# built once, in «target»/tolvane-build/«version».
#
# Usage: packaged_crate.sh --work DIR
# Needs CARGO_TARGET_DIR and cargo, or CARGO.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

work=
while (($#)); do
    case $1 in
        --work) work=$2; shift 2 ;;
        *) tc_fail "unknown argument $1" ;;
    esac
done
[[ -n "$work" ]] || tc_fail "usage: packaged_crate.sh --work DIR"
tc_setup_cargo
rm -rf "$work"
mkdir -p "$work"
crate="$TC_REPO/crates/tolvane-build"

# No generator but the bundled one: PATH without any folder that has
# capnpc-tolvane, and no TOLVANE_PLUGIN.
unset TOLVANE_PLUGIN
path=
IFS=: read -ra dirs <<<"$PATH"
for dir in "${dirs[@]}"; do
    [[ -n "$dir" && ! -e "$dir/capnpc-tolvane" ]] && path=${path:+$path:}$dir
done
export PATH=$path

# --- the crate's own tests and examples
tc_cargo "$work/test.log" test --manifest-path "$crate/Cargo.toml" || tc_fail "cargo test of tolvane-build failed"
grep -q '^test result: ok' "$work/test.log" || tc_fail "cargo test of tolvane-build ran no tests"
echo "ok: tolvane-build's tests, examples and documentation examples"

# --- the package
package_log=$work/package.log
tc_cargo "$package_log" package --manifest-path "$crate/Cargo.toml" --allow-dirty --no-verify ||
    tc_fail "cargo package of tolvane-build failed"
tarball=$CARGO_TARGET_DIR/package/tolvane-build-$(sed -n 's/^version = "\(.*\)"$/\1/p' "$TC_REPO/Cargo.toml" | head -1).crate
[[ -f "$tarball" ]] || tc_fail "cargo package wrote no $tarball"
size=$(stat -c %s "$tarball")
listing=$work/package-files
tar tzf "$tarball" | sed 's#^[^/]*/##' >"$listing"
((size < 512 * 1024)) || tc_fail "the package is $size bytes: something large got in (files: $(wc -l <"$listing"))"
for file in cpp/CMakeLists.txt cpp/cmake/TolvaneGenerate.cmake cpp/cmake/TolvaneGenerateRun.cmake \
        cpp/schemas/rust.capnp cpp/tolvane/CMakeLists.txt cpp/tolvane/tools/plugin.cpp build/cmake.rs README.md \
        examples/one_call.rs; do
    grep -qxF "$file" "$listing" || tc_fail "the package lacks $file"
done
! grep -q '^cpp/tolvane/tests/' "$listing" || tc_fail "the package holds the C++ tests"

# --- a fresh crate outside the repository
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-packaged.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
tar xzf "$tarball" -C "$scratch"
unpacked=$(echo "$scratch"/tolvane-build-*)

# The packaged sources configure as a user configures the project: without
# GoogleTest when the tests are off, and Release when no build type is given.
configure_log=$work/configure.log
cmake -S "$unpacked/cpp" -B "$work/configured" -DTOLVANE_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    >"$configure_log" 2>&1 || { cat "$configure_log" >&2; tc_fail "the packaged sources do not configure without GoogleTest"; }
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$work/configured/CMakeCache.txt" ||
    tc_fail "a configure without a build type does not build Release: $(grep CMAKE_BUILD_TYPE "$work/configured/CMakeCache.txt")"
echo "ok: the packaged sources configure without GoogleTest, Release by default"

# fresh_crate NAME: a crate in the scratch folder that depends on the
# unpacked package, with the schemas below; the caller writes build.rs and
# src/lib.rs.
fresh_crate() {
    local dir=$scratch/$1
    mkdir -p "$dir/schemas" "$dir/src"
    cat >"$dir/Cargo.toml" <<TOML
[package]
name = "$1"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
capnp = { package = "tolvane-runtime", path = "$TC_RUNTIME" }

[build-dependencies]
tolvane-build = { path = "$unpacked" }

[workspace]
TOML
    cat >"$dir/schemas/shop.capnp" <<'CAPNP'
@0xc6a2f0d1e4b38b01;
using Rust = import "/tolvane/rust.capnp";
using Common = import "common.capnp";
struct Order $Rust.name("Purchase") {
  id @0 :UInt64;
  place @1 :Common.Place;
}
CAPNP
    cat >"$dir/schemas/common.capnp" <<'CAPNP'
@0xc6a2f0d1e4b38b02;
struct Place { name @0 :Text; }
CAPNP
    cat >"$dir/schemas/placed.capnp" <<'CAPNP'
@0xc6a2f0d1e4b38b03;
using Rust = import "/tolvane/rust.capnp";
$Rust.parentModule("elsewhere");
struct Spot { x @0 :Int32; }
CAPNP
}

# fresh_build NAME: builds the crate; it must have used the bundled generator.
fresh_build() {
    local log=$work/$1.log
    tc_cargo "$log" build -vv --manifest-path "$scratch/$1/Cargo.toml" ||
        tc_fail "the fresh crate $1 does not build with the packaged tolvane-build"
    ! grep -q 'generating with .* instead of the bundled generator' "$log" ||
        tc_fail "$1 did not use the bundled generator: $(grep 'instead of the bundled' "$log")"
}

# The one-call form and the module-file form, as the READMEs and the crate's
# documentation show them.
fresh_crate fresh-one-call
cat >"$scratch/fresh-one-call/build.rs" <<'RUST'
fn main() -> Result<(), tolvane_build::Error> {
    tolvane_build::compile(&["schemas/shop.capnp", "schemas/common.capnp"], &["schemas"])
}
RUST
cat >"$scratch/fresh-one-call/src/lib.rs" <<'RUST'
pub mod shop_capnp {
    include!(concat!(env!("OUT_DIR"), "/shop_capnp.rs"));
}
pub mod common_capnp {
    include!(concat!(env!("OUT_DIR"), "/common_capnp.rs"));
}

pub type Order<'a> = crate::shop_capnp::purchase::Reader<'a>;
RUST
fresh_build fresh-one-call

fresh_crate fresh-modules
cat >"$scratch/fresh-modules/build.rs" <<'RUST'
fn main() {
    let result = tolvane_build::CompilerCommand::new()
        .src_prefix("schemas")
        .file("schemas/shop.capnp")
        .file("schemas/common.capnp")
        .file("schemas/placed.capnp")
        .default_parent_module("generated")
        .module_file("capnp_modules.rs")
        .run();
    if let Err(error) = result {
        eprintln!("{}", error);
        std::process::exit(1);
    }
}
RUST
cat >"$scratch/fresh-modules/src/lib.rs" <<'RUST'
include!(concat!(env!("OUT_DIR"), "/capnp_modules.rs"));

pub type Order<'a> = crate::generated::shop_capnp::purchase::Reader<'a>;
pub type Place<'a> = crate::generated::common_capnp::place::Reader<'a>;
pub type Spot<'a> = crate::elsewhere::placed_capnp::spot::Reader<'a>;
RUST
fresh_build fresh-modules
# The newest: each run's scratch crate is another package to cargo.
module_file=$(ls -t "$CARGO_TARGET_DIR"/debug/build/fresh-modules-*/out/capnp_modules.rs | head -1)
[[ -f $module_file ]] || tc_fail "the fresh crate has no capnp_modules.rs"
for declaration in 'pub mod generated {' 'pub mod shop_capnp {' 'include!("shop_capnp.rs");' 'pub mod elsewhere {' \
        'include!("placed_capnp.rs");'; do
    grep -qF "$declaration" "$module_file" || tc_fail "the module file lacks $declaration: $(cat "$module_file")"
done
echo "ok: the packaged tolvane-build ($size bytes) builds fresh crates outside the repository with its bundled generator"

fresh_log=$work/fresh-again.log
tc_cargo "$fresh_log" build -v --manifest-path "$scratch/fresh-modules/Cargo.toml" || tc_fail "the second build of the fresh crate failed"
grep -q 'Fresh tolvane-build' "$fresh_log" && ! grep -q 'Running.*build-script' "$fresh_log" ||
    { cat "$fresh_log" >&2; tc_fail "a rebuild with nothing changed ran a build script"; }
echo "ok: a rebuild with nothing changed runs no build script (and so no CMake)"
