#!/usr/bin/env bash
# Uses tolvane as another project would: installs the build tree into a
# scratch prefix, then
# - checks the installed layout, the plugin's version and the pkg-config file;
# - builds the CMake project tests/consumer/cmake with Ninja and with Make:
#   it finds the package, generates with tolvane_generate_rust from a schema
#   with an import and an embedded file and links the library; after an edit
#   of the imported schema or of the embedded file it regenerates once and
#   then settles (no work on the next builds);
#   a schema compiler that fails after writing its output fails the build;
# - builds the Rust crate tests/consumer/rust, whose build script uses
#   crates/tolvane-build with the installed generator found on PATH, and
#   reruns it after an edit to the imported schema only;
# - checks that `capnp compile -o tolvane:DIR` with the installed plugin
#   gives the same files as the filter mode.
#
# Usage: consumer.sh --build-dir DIR --work DIR
# Needs CARGO_TARGET_DIR and cargo, or CARGO.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

build_dir= work=
while (($#)); do
    case $1 in
        --build-dir) build_dir=$2; shift 2 ;;
        --work) work=$2; shift 2 ;;
        *) tc_fail "unknown argument $1" ;;
    esac
done
[[ -d "$build_dir" && -n "$work" ]] || tc_fail "usage: consumer.sh --build-dir DIR --work DIR"
tc_setup_cargo
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
log=$work/log

# --- install
cmake --install "$build_dir" --prefix "$prefix" >"$log" 2>&1 || { cat "$log" >&2; tc_fail "cmake --install failed"; }
config=$(find "$prefix" -name tolvaneConfig.cmake)
[[ -n "$config" ]] || tc_fail "no tolvaneConfig.cmake below $prefix"
libdir=$(dirname "$(dirname "$(dirname "$config")")")
for file in bin/tolvane-plugin bin/capnpc-tolvane include/tolvane/rust.capnp include/tolvane/compiler_command.h \
        "${libdir#"$prefix"/}/libtolvane.a" "${libdir#"$prefix"/}/cmake/tolvane/tolvaneConfigVersion.cmake" \
        "${libdir#"$prefix"/}/cmake/tolvane/tolvaneTargets.cmake" "${libdir#"$prefix"/}/pkgconfig/tolvane.pc"; do
    [[ -e "$prefix/$file" ]] || tc_fail "not installed: $file"
done
# The program names itself as it was invoked.
for program in capnpc-tolvane tolvane-plugin; do
    version=$("$prefix/bin/$program" --version)
    [[ $version =~ ^$program\ version\ [0-9]+\.[0-9]+\.[0-9]+$ ]] ||
        tc_fail "unexpected --version output of $program: $version"
done
if command -v pkg-config >/dev/null; then
    flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs tolvane) || tc_fail "pkg-config cannot read tolvane.pc"
    [[ " $flags " == *" -ltolvane "* ]] || tc_fail "pkg-config does not name the library: $flags"
    [[ " $flags " != *" -std="* ]] || tc_fail "pkg-config forces a language standard on its users: $flags"
    include=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --variable=includedir tolvane)
    [[ -f "$include/tolvane/compiler_command.h" ]] || tc_fail "pkg-config's includedir $include lacks the headers"
fi
echo "ok: installed into a scratch prefix"

cp -r "$TC_REPO/tests/consumer" "$work/consumer"
common=$work/consumer/schemas/common.capnp

# --- the CMake project, with Ninja and with Make
# Each build's log tells whether the generate command ran ("Generating Rust
# modules from ../schemas/shop.capnp", its COMMENT); after an edit it runs
# once, and the next builds do nothing: the build settles.
schemas=$work/consumer/schemas
module_built() { grep -q 'Generating Rust modules from \.\./schemas/shop\.capnp$' "$log"; }
cmake_consumer() {
    local generator=$1 dir=$2 what=$3
    cmake --build "$dir" --target shop_modules >"$log" 2>&1 || { cat "$log" >&2; tc_fail "$generator: the build after $what failed"; }
    module_built || { cat "$log" >&2; tc_fail "$generator: $what did not regenerate"; }
    local round
    for round in 1 2; do
        cmake --build "$dir" --target shop_modules >"$log" 2>&1 || { cat "$log" >&2; tc_fail "$generator: a rebuild failed"; }
        ! module_built || { cat "$log" >&2; tc_fail "$generator: rebuild $round after $what regenerated again"; }
    done
}
for generator in Ninja "Unix Makefiles"; do
    cp "$TC_REPO"/tests/consumer/schemas/* "$schemas"
    cmake_build=$work/cmake-build-${generator// /-}
    cmake -S "$work/consumer/cmake" -B "$cmake_build" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" >"$log" 2>&1 ||
        { cat "$log" >&2; tc_fail "$generator: the consumer project does not configure"; }
    cmake --build "$cmake_build" >"$log" 2>&1 || { cat "$log" >&2; tc_fail "$generator: the consumer project does not build"; }
    module=$cmake_build/generated/shop_capnp.rs
    grep -q 'corner shop' "$module" || tc_fail "$generator: the generated $module lacks the imported constant"
    if [[ $generator == Ninja ]]; then
        [[ $("$cmake_build/consumer_check") == "1 1 1" ]] || tc_fail "consumer_check, linked with tolvane::tolvane, gave the wrong answer"
        cmake --build "$cmake_build" >"$log" 2>&1
        grep -q 'no work to do' "$log" || { cat "$log" >&2; tc_fail "an unchanged consumer project rebuilt"; }
    fi
    # An edit that leaves the module as it was (the module keeps its time),
    # one that changes it, and one of a file the schema embeds.
    echo '# an edit that changes no module' >>"$schemas/common.capnp"
    cmake_consumer "$generator" "$cmake_build" "a comment added to the imported schema"
    sed -i 's/corner shop/market stall/' "$schemas/common.capnp"
    cmake_consumer "$generator" "$cmake_build" "an edit of the imported schema"
    grep -q 'market stall' "$module" || tc_fail "$generator: an edit to the imported schema did not reach $module"
    echo '<p>closed on Sundays</p>' >"$schemas/page.html"
    cmake_consumer "$generator" "$cmake_build" "an edit of the embedded page.html"
    grep -q 'closed on Sundays' "$module" || tc_fail "$generator: an edit of the embedded file did not reach $module"
done
echo "ok: the CMake package generates and links; Ninja and Make regenerate after an edit of an imported schema or of an embedded file, and then settle"

# A schema compiler that fails after writing a complete request (exit status
# 1, or a crash) fails the build: the function's pipeline reports both
# programs' failures, not only the generator's.
# (A failed build leaves no stamp, so the second ending runs the command
# again in the same build folder.) The Ninja build folder of the project is
# configured again with the failing compiler: the compiler checks of a new
# folder would repeat those it has done.
failing=$work/failing-capnp
failing_build=$work/cmake-build-Ninja
for ending in 'exit 1' 'kill -SEGV $$'; do
    printf '#!/bin/sh\ncapnp "$@" || exit\n%s\n' "$ending" >"$failing"
    chmod +x "$failing"
    grep -qx "CAPNP_EXECUTABLE:[A-Z]*=$failing" "$failing_build/CMakeCache.txt" ||
        cmake -S "$work/consumer/cmake" -B "$failing_build" -DCAPNP_EXECUTABLE="$failing" >"$log" 2>&1 ||
        { cat "$log" >&2; tc_fail "the consumer project does not configure with a failing capnp"; }
    if cmake --build "$failing_build" --target shop_modules >"$log" 2>&1; then
        cat "$log" >&2
        tc_fail "a schema compiler that ends with \`$ending\` after its output gave a successful build"
    fi
    grep -q 'capnp compile failed' "$log" || { cat "$log" >&2; tc_fail "the failed build does not say that capnp compile failed"; }
done
echo "ok: a schema compiler failing after its output (exit 1, a crash) fails the build"

# --- the Rust crate with tolvane-build
crate=$work/consumer/rust
sed -i "s#path = \"\\.\\./\\.\\./\\.\\./#path = \"$TC_REPO/#" "$crate/Cargo.toml"
export PATH="$prefix/bin:$PATH"
unset TOLVANE_PLUGIN
cargo_log=$work/cargo.log
tc_cargo "$cargo_log" clean --manifest-path "$crate/Cargo.toml" -p tolvane-consumer || tc_fail "cargo clean failed"
tc_cargo "$cargo_log" build --manifest-path "$crate/Cargo.toml" || tc_fail "the consumer crate does not build"
outs=("$CARGO_TARGET_DIR"/debug/build/tolvane-consumer-*/out/shop_capnp.rs)
[[ ${#outs[@]} -eq 1 && -f ${outs[0]} ]] || tc_fail "expected one generated shop_capnp.rs, found: ${outs[*]}"
rust_module=${outs[0]}
step_output=$(dirname "$(dirname "$rust_module")")/output
grep -q 'market stall' "$rust_module" || tc_fail "the build script generated a stale module"
grep -qx "cargo:rerun-if-changed=$common" "$step_output" || tc_fail "the build script does not watch the imported schema"
ran=$(stat -c %y "$step_output")
sleep 1
tc_cargo "$cargo_log" build --manifest-path "$crate/Cargo.toml" || tc_fail "the second build failed"
[[ $(stat -c %y "$step_output") == "$ran" ]] || tc_fail "an unchanged rebuild ran the build script"
sed -i 's/market stall/corner shop/' "$common"
tc_cargo "$cargo_log" build --manifest-path "$crate/Cargo.toml" || tc_fail "the build after an edit failed"
[[ $(stat -c %y "$step_output") != "$ran" ]] || tc_fail "an edit to the imported schema did not run the build script"
grep -q 'corner shop' "$rust_module" || tc_fail "an edit to the imported schema did not regenerate $rust_module"
echo "ok: the Rust crate builds with tolvane-build and follows the imported schema"

# --- plugin mode and filter mode agree
mkdir -p "$work/plugin-out" "$work/filter-out"
(cd "$work/consumer/schemas" && capnp compile -I "$prefix/include" -o tolvane:"$work/plugin-out" shop.capnp common.capnp) ||
    tc_fail "capnp compile -o tolvane:DIR failed"
(cd "$work/consumer/schemas" && capnp compile -I "$prefix/include" -o - shop.capnp common.capnp |
    capnpc-tolvane --output "$work/filter-out") || tc_fail "the filter mode failed"
[[ -f "$work/plugin-out/shop_capnp.rs" ]] || tc_fail "the plugin mode wrote no shop_capnp.rs"
diff -r "$work/plugin-out" "$work/filter-out" || tc_fail "the plugin mode and the filter mode disagree"
echo "ok: capnp compile -o tolvane:DIR gives the same files as the filter mode"
