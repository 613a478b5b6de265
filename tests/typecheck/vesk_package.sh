#!/usr/bin/env bash
# Builds crates/vesk-package with cargo: its build script runs the build step
# (the program named by TOLVANE_BUILD_STEP), which generates the modules of
# schemas/application.capnp and schemas/profile.capnp that the package then
# compiles against the runtime.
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

# The generated modules: a rebuild with unchanged schemas leaves them alone,
# and a schema whose file changes makes Cargo run the build step again, which
# still leaves modules of unchanged content untouched.
modules=("$CARGO_TARGET_DIR"/debug/build/vesk-package-*/out/application_capnp.rs)
[[ ${#modules[@]} -eq 1 && -f ${modules[0]} ]] || tc_fail "expected one generated application_capnp.rs, found: ${modules[*]}"
out_dir=$(dirname "${modules[0]}")
stamp() { stat -c '%n %Y.%y' "$out_dir/application_capnp.rs" "$out_dir/profile_capnp.rs"; }
before=$(stamp)
step_output=$(dirname "$out_dir")/output
step_ran_before=$(stat -c %y "$step_output")

sleep 1
tc_cargo "$log" build --manifest-path "$package/Cargo.toml" || tc_fail "second build failed"
[[ $(stamp) == "$before" ]] || tc_fail "an unchanged rebuild rewrote the modules"
[[ $(stat -c %y "$step_output") == "$step_ran_before" ]] || tc_fail "an unchanged rebuild ran the build step"

touch "$TC_REPO/schemas/profile.capnp"
tc_cargo "$log" build --manifest-path "$package/Cargo.toml" || tc_fail "build after touching a schema failed"
[[ $(stat -c %y "$step_output") != "$step_ran_before" ]] || tc_fail "a changed schema did not run the build step"
[[ $(stamp) == "$before" ]] || tc_fail "the build step rewrote modules whose content did not change"
echo "ok: unchanged modules keep their modification times; a changed schema reruns the build step"

# The imported schema is watched too: touching it alone reruns the step.
step_ran_before=$(stat -c %y "$step_output")
sleep 1
touch "$TC_REPO/schemas/rust.capnp"
tc_cargo "$log" build --manifest-path "$package/Cargo.toml" || tc_fail "build after touching the imported schema failed"
[[ $(stat -c %y "$step_output") != "$step_ran_before" ]] || tc_fail "a changed imported schema did not run the build step"
grep -qx 'cargo:rerun-if-changed=../../schemas/rust.capnp' "$step_output" || tc_fail "the step does not watch ../../schemas/rust.capnp"
echo "ok: a touched imported schema reruns the build step"
