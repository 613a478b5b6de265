#!/usr/bin/env bash
# Builds crates/vesk-package with cargo: its build script runs the build step
# (the program named by TOLVANE_BUILD_STEP), which generates the modules of
# schemas/application.capnp and schemas/profile.capnp that the package then
# compiles against the runtime stand-in.
#
# Usage: vesk_package.sh --build-step PROGRAM
# Needs CARGO_TARGET_DIR and cargo, or CARGO.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

build_step=
while (($#)); do
    case $1 in
        --build-step) build_step=$2; shift 2 ;;
        *) tc_fail "unknown argument $1" ;;
    esac
done
[[ -x "$build_step" ]] || tc_fail "build step not found: $build_step"
package="$TC_REPO/crates/vesk-package"
[[ -f "$package/Cargo.toml" ]] || tc_fail "no Cargo.toml in $package"
tc_setup_cargo

export TOLVANE_BUILD_STEP=$build_step
log="$CARGO_TARGET_DIR/vesk-package-build.log"
mkdir -p "$CARGO_TARGET_DIR"
# The build script reruns only when a schema changes; a changed build step
# must regenerate too, so the package's own artifacts go first.
tc_cargo "$log" clean --manifest-path "$package/Cargo.toml" -p vesk-package || tc_fail "cargo clean failed"
tc_cargo "$log" build --manifest-path "$package/Cargo.toml" || tc_fail "crates/vesk-package does not build"
echo "ok: crates/vesk-package builds"
