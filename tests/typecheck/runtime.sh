#!/usr/bin/env bash
# Checks the runtime itself: the generated sample module (the golden
# file tolvane/tests/goldens/runtime_sample/sample_capnp.rs) and the user
# code on top of it type-check, its own tests pass (the data layer's wire
# tests among them), and known-wrong variants of the sample module are
# rejected, so the runtime is not looser than a real runtime.
#
# Usage: runtime.sh --work DIR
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
[[ -n "$work" ]] || tc_fail "--work is required"
tc_setup_cargo
mkdir -p "$work"

tc_cargo "$work/runtime.log" test --manifest-path "$TC_RUNTIME/Cargo.toml" ||
    tc_fail "the runtime's own checks fail"

sample="$TC_REPO/tolvane/tests/goldens/runtime_sample/sample_capnp.rs"
crate="$work/mutant"
mkdir -p "$crate/src"
cat >"$crate/Cargo.toml" <<TOML
[package]
name = "runtime-mutant"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
capnp = { package = "tolvane-runtime", path = "$TC_RUNTIME", default-features = false }

[workspace]
TOML
echo 'pub mod sample_capnp { include!("sample_capnp.rs"); }' >"$crate/src/lib.rs"

# replace_once FILE FROM TO: FROM must occur exactly once in FILE.
replace_once() {
    FROM=$2 TO=$3 perl -e '
        my $text = do { local $/; <STDIN> };
        my $count = () = $text =~ /\Q$ENV{FROM}\E/g;
        die "found $count times, not once: $ENV{FROM}\n" unless $count == 1;
        $text =~ s/\Q$ENV{FROM}\E/$ENV{TO}/;
        print $text;' <"$1" >"$1.new" && mv "$1.new" "$1"
}

# The unchanged copy must pass, or a rejected mutant would prove nothing.
cp "$sample" "$crate/src/sample_capnp.rs"
tc_check_crate "$crate" || tc_fail "the unchanged sample does not type-check as a crate of its own"

# Each case of runtime_mutations.txt: "== fault", then pairs "- text" and
# "+ replacement" applied to a fresh copy of the sample; a line that starts
# with none of "== ", "- ", "+ ", "#" continues the text before it.
failures=0 cases=0
run_case() {
    local name=$1
    shift
    cp "$sample" "$crate/src/sample_capnp.rs"
    while (($#)); do
        replace_once "$crate/src/sample_capnp.rs" "$1" "$2" || tc_fail "mutation '$name' does not apply"
        shift 2
    done
    cases=$((cases + 1))
    local log="$crate/case-$cases.log"
    if cargo check --offline --manifest-path "$crate/Cargo.toml" >"$log" 2>&1; then
        echo "FAIL: accepted although wrong: $name" >&2
        failures=$((failures + 1))
    elif ! grep -q '^error\[E' "$log"; then
        echo "FAIL: rejected without a compiler error (see below): $name" >&2
        cat "$log" >&2
        failures=$((failures + 1))
    fi
}

name= edits=()
while IFS= read -r line || [[ -n "$line" ]]; do
    case $line in
        '== '*)
            [[ -n "$name" ]] && run_case "$name" "${edits[@]}"
            name=${line#== } edits=() ;;
        '- '*) edits+=("${line#- }") ;;
        '+ '*) edits+=("${line#+ }") ;;
        '+') edits+=("") ;;
        '#'* | '') ;;
        *)
            ((${#edits[@]})) || tc_fail "continuation line outside an edit: $line"
            edits[-1]+=$'\n'"$line" ;;
    esac
done <"$(dirname "${BASH_SOURCE[0]}")/runtime_mutations.txt"
[[ -n "$name" ]] && run_case "$name" "${edits[@]}"

((failures == 0)) || tc_fail "$failures of $cases wrong variants were not rejected"
echo "ok: sample and user code type-check; $cases wrong variants rejected"
