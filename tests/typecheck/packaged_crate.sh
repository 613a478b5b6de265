#!/usr/bin/env bash
# The two packages a Rust user depends on, as the user gets them:
# - tolvane-build's own tests (the table of messages among them), examples
#   and documentation examples, with cargo test;
# - `cargo package` of tolvane-runtime and tolvane-build gives two small
#   tarballs, each with the licence files; the packaged C++ sources
#   configure without GoogleTest (tests off), Release when no build type is
#   given, at the version of the package;
# - unpacked in a scratch folder outside the repository, the two tarballs
#   alone (no path into the repository) are the dependencies of fresh
#   crates there, whose build scripts generate with the bundled generator
#   (built from the tarball's C++ sources with CMake; no generator on PATH,
#   none named by TOLVANE_PLUGIN): the crate of the top README's first
#   screen, made from the README itself, writes and reads back a message
#   through the generated code; a crate with a module file writes one that
#   the reference tool decodes exactly as set; a rebuild with nothing
#   changed runs no build script and no CMake;
# - the three READMEs show the same Cargo.toml, and the READMEs of the two
#   crates the top README's build.rs.
# Every build uses the one CARGO_TARGET_DIR, where the bundled generator is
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
version=$(sed -n 's/^version = "\(.*\)"$/\1/p' "$TC_REPO/Cargo.toml" | head -1)
[[ -n "$version" ]] || tc_fail "no version in $TC_REPO/Cargo.toml"

# No generator but the bundled one: PATH without any folder that has
# capnpc-tolvane, and no TOLVANE_PLUGIN.
unset TOLVANE_PLUGIN
path=
IFS=: read -ra dirs <<<"$PATH"
for dir in "${dirs[@]}"; do
    [[ -n "$dir" && ! -e "$dir/capnpc-tolvane" ]] && path=${path:+$path:}$dir
done
export PATH=$path

# readme_block FILE LABEL: the indented block after the line "`LABEL`:" of
# FILE, unindented.
readme_block() {
    awk -v label="\`$2\`:" '
        found && /^    / { sub(/^    /, ""); print; next }
        found && /^$/ { print; next }
        found { exit }
        $0 == label { found = 1 }
    ' "$1" | sed -e '1{/^$/d}' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'
}

# --- the three READMEs show one crate
for label in Cargo.toml build.rs schemas/shop.capnp src/main.rs; do
    readme_block "$TC_REPO/README.md" "$label" >"$work/readme-$(basename "$label")"
    [[ -s "$work/readme-$(basename "$label")" ]] || tc_fail "README.md has no block after \`$label\`:"
done
for readme in crates/tolvane-build/README.md crates/tolvane-runtime/README.md; do
    for label in Cargo.toml build.rs; do
        readme_block "$TC_REPO/$readme" "$label" | diff -u "$work/readme-$label" - >&2 ||
            tc_fail "$readme shows another $label than README.md"
    done
done
echo "ok: the three READMEs show the same Cargo.toml and build.rs"

# --- tolvane-build's own tests and examples
tc_cargo "$work/test.log" test --manifest-path "$crate/Cargo.toml" || tc_fail "cargo test of tolvane-build failed"
grep -q '^test result: ok' "$work/test.log" || tc_fail "cargo test of tolvane-build ran no tests"
echo "ok: tolvane-build's tests, examples and documentation examples"

# --- the packages
tc_cargo "$work/package.log" package --manifest-path "$TC_REPO/Cargo.toml" -p tolvane-runtime -p tolvane-build \
    --allow-dirty --no-verify || tc_fail "cargo package of tolvane-runtime and tolvane-build failed"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-packaged.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
sizes=
for package in tolvane-runtime tolvane-build; do
    tarball=$CARGO_TARGET_DIR/package/$package-$version.crate
    [[ -f "$tarball" ]] || tc_fail "cargo package wrote no $tarball"
    size=$(stat -c %s "$tarball")
    listing=$work/$package-files
    tar tzf "$tarball" | sed 's#^[^/]*/##' >"$listing"
    ((size < 512 * 1024)) || tc_fail "the package $package is $size bytes: something large got in (files: $(wc -l <"$listing"))"
    for file in README.md LICENSE-MIT LICENSE-APACHE; do
        grep -qxF "$file" "$listing" || tc_fail "the package $package lacks $file"
    done
    tar xzf "$tarball" -C "$scratch"
    sizes="$sizes $package $size bytes,"
done
listing=$work/tolvane-build-files
for file in cpp/CMakeLists.txt cpp/cmake/TolvaneGenerate.cmake cpp/cmake/TolvaneGenerateRun.cmake \
        cpp/schemas/rust.capnp cpp/tolvane/CMakeLists.txt cpp/tolvane/tools/plugin.cpp build/cmake.rs \
        examples/one_call.rs; do
    grep -qxF "$file" "$listing" || tc_fail "the package tolvane-build lacks $file"
done
! grep -q '^cpp/tolvane/tests/' "$listing" || tc_fail "the package tolvane-build holds the C++ tests"
! grep -q '^tests/' "$work/tolvane-runtime-files" || tc_fail "the package tolvane-runtime holds its tests"
runtime=$scratch/tolvane-runtime-$version
build=$scratch/tolvane-build-$version
echo "ok: the packages ($sizes each with its licence files)"

# The packaged sources configure as a user configures the project: without
# GoogleTest when the tests are off, Release when no build type is given,
# at the version of the package's Cargo.toml.
configure_log=$work/configure.log
cmake -S "$build/cpp" -B "$work/configured" -DTOLVANE_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    >"$configure_log" 2>&1 || { cat "$configure_log" >&2; tc_fail "the packaged sources do not configure without GoogleTest"; }
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$work/configured/CMakeCache.txt" ||
    tc_fail "a configure without a build type does not build Release: $(grep CMAKE_BUILD_TYPE "$work/configured/CMakeCache.txt")"
grep -qx "CMAKE_PROJECT_VERSION:STATIC=$version" "$work/configured/CMakeCache.txt" ||
    tc_fail "the packaged sources are not version $version: $(grep CMAKE_PROJECT_VERSION: "$work/configured/CMakeCache.txt")"
echo "ok: the packaged sources configure without GoogleTest, Release by default, version $version"

# fresh_build NAME CARGO_COMMAND...: cargo's command on the crate NAME in the
# scratch folder; it must have used the bundled generator.
fresh_build() {
    local name=$1 log=$work/$1.log
    shift
    tc_cargo "$log" "$@" -vv --manifest-path "$scratch/$name/Cargo.toml" ||
        tc_fail "the fresh crate $name does not build from the two packages"
    ! grep -q 'generating with .* instead of the bundled generator' "$log" ||
        tc_fail "$name did not use the bundled generator: $(grep 'instead of the bundled' "$log")"
    ! grep -q "$TC_REPO" "$scratch/$name/Cargo.toml" || tc_fail "$name names a path into the repository"
}

# The crate of the top README, made from its blocks, with the paths of the
# unpacked packages in place of the clone's.
readme_crate=$scratch/shop
mkdir -p "$readme_crate/src" "$readme_crate/schemas"
for label in Cargo.toml build.rs schemas/shop.capnp src/main.rs; do
    cp "$work/readme-$(basename "$label")" "$readme_crate/$label"
done
for package in tolvane-runtime tolvane-build; do
    grep -qF "path = \"../tolvane/crates/$package\"" "$readme_crate/Cargo.toml" ||
        tc_fail "the README's Cargo.toml does not name ../tolvane/crates/$package"
    sed -i "s#path = \"../tolvane/crates/$package\"#path = \"$scratch/$package-$version\"#" "$readme_crate/Cargo.toml"
done
fresh_build shop run
grep -qx 'order 42 for Ada' "$work/shop.log" ||
    tc_fail "the README's crate did not print 'order 42 for Ada': $(tail -5 "$work/shop.log")"
echo "ok: the README's crate, built from the two packages alone, writes and reads back a message"

# A crate whose build script writes a module file, with a parent module and
# a schema placed elsewhere by its annotation; it writes a message, which
# the reference tool decodes.
modules=$scratch/fresh-modules
mkdir -p "$modules/schemas" "$modules/src"
cat >"$modules/Cargo.toml" <<TOML
[package]
name = "fresh-modules"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
capnp = { package = "tolvane-runtime", path = "$runtime" }

[build-dependencies]
tolvane-build = { path = "$build" }
TOML
cat >"$modules/schemas/shop.capnp" <<'CAPNP'
@0xc6a2f0d1e4b38b01;
using Rust = import "/tolvane/rust.capnp";
using Common = import "common.capnp";
struct Order $Rust.name("Purchase") {
  id @0 :UInt64;
  place @1 :Common.Place;
}
CAPNP
cat >"$modules/schemas/common.capnp" <<'CAPNP'
@0xc6a2f0d1e4b38b02;
struct Place { name @0 :Text; }
CAPNP
cat >"$modules/schemas/placed.capnp" <<'CAPNP'
@0xc6a2f0d1e4b38b03;
using Rust = import "/tolvane/rust.capnp";
$Rust.parentModule("elsewhere");
struct Spot { x @0 :Int32; }
CAPNP
cat >"$modules/build.rs" <<'RUST'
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
cat >"$modules/src/main.rs" <<'RUST'
include!(concat!(env!("OUT_DIR"), "/capnp_modules.rs"));

use crate::generated::shop_capnp::purchase;

pub type Spot<'a> = crate::elsewhere::placed_capnp::spot::Reader<'a>;

fn main() -> capnp::Result<()> {
    let mut message = capnp::message::Builder::new_default();
    let mut order = message.init_root::<purchase::Builder>();
    order.set_id(7);
    order.init_place().set_name("Quay");
    capnp::serialize::write_message(std::io::stdout().lock(), &message)
}
RUST
fresh_build fresh-modules build
# The newest: each run's scratch crate is another package to cargo.
module_file=$(ls -t "$CARGO_TARGET_DIR"/debug/build/fresh-modules-*/out/capnp_modules.rs | head -1)
[[ -f $module_file ]] || tc_fail "the fresh crate has no capnp_modules.rs"
for declaration in 'pub mod generated {' 'pub mod shop_capnp {' 'include!("shop_capnp.rs");' 'pub mod elsewhere {' \
        'include!("placed_capnp.rs");'; do
    grep -qF "$declaration" "$module_file" || tc_fail "the module file lacks $declaration: $(cat "$module_file")"
done
"$CARGO_TARGET_DIR/debug/fresh-modules" >"$work/order.bin" || tc_fail "the fresh crate's program failed"
decoded=$(capnp convert binary:text --short -I "$CARGO_TARGET_DIR/tolvane-build/$version/build/schema-include" \
    "$modules/schemas/shop.capnp" Order \
    <"$work/order.bin") || tc_fail "capnp does not decode the fresh crate's message"
[[ $decoded == '(id = 7, place = (name = "Quay"))' ]] ||
    tc_fail "capnp decodes the fresh crate's message as $decoded"
echo "ok: a crate with a module file, from the two packages, writes a message capnp decodes as set"

fresh_log=$work/fresh-again.log
tc_cargo "$fresh_log" build -v --manifest-path "$modules/Cargo.toml" || tc_fail "the second build of the fresh crate failed"
grep -q 'Fresh tolvane-build' "$fresh_log" && ! grep -q 'Running.*build-script' "$fresh_log" ||
    { cat "$fresh_log" >&2; tc_fail "a rebuild with nothing changed ran a build script"; }
echo "ok: a rebuild with nothing changed runs no build script (and so no CMake)"
