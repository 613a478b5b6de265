#!/usr/bin/env bash
# Compares the generator's output for the stand-in's sample schema with the
# module laid out by hand from the same schema
# (rust/capnp-stand-in/tests/hand_written/). The hand-laid module follows the
# output templates line by line, so any difference is a fault of one of the
# two. Encoded words, array lengths and ids are left out of the comparison:
# the hand-laid module holds placeholders for them.
#
# Usage: sample_layout.sh --plugin PLUGIN --work DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

plugin= work=
while (($#)); do
    case $1 in
        --plugin) plugin=$2; shift 2 ;;
        --work) work=$2; shift 2 ;;
        *) tc_fail "unknown argument $1" ;;
    esac
done
[[ -x "$plugin" ]] || tc_fail "plugin not found: $plugin"
[[ -n "$work" ]] || tc_fail "--work is required"
mkdir -p "$work"

hand="$TC_STAND_IN/tests/hand_written"
if ! tc_generate "$plugin" "$work/generated" "$work/generate.log" -- \
        -I "$TC_REPO/schemas" --src-prefix="$hand" "$hand/sample.capnp"; then
    cat "$work/generate.log" >&2
    tc_fail "generation of sample.capnp failed"
fi

# Word lines go; array lengths and hexadecimal ids become placeholders.
normalise() {
    sed -E -e '/^ *::capnp::word\(([0-9]+, ){7}[0-9]+\),$/d' \
        -e 's/\[::capnp::Word; [0-9]+\]/[::capnp::Word; N]/' \
        -e 's/0x[0-9a-f_]+/0xID/g' "$1"
}
normalise "$hand/sample_capnp.rs" >"$work/hand_laid.rs"
normalise "$work/generated/sample_capnp.rs" >"$work/generated.rs"
if ! diff -u "$work/hand_laid.rs" "$work/generated.rs" >"$work/layout.diff"; then
    echo "generated sample_capnp.rs (+) differs from the hand-laid one (-):" >&2
    head -n 200 "$work/layout.diff" >&2
    tc_fail "generated layout differs from the hand-laid sample"
fi
echo "ok: the generated sample matches the hand-laid one ($(wc -l <"$work/generated.rs") lines compared)"
