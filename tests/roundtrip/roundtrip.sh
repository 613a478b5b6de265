#!/usr/bin/env bash
# Fixture round trips with the reference tool `capnp`: generates the modules
# of schemas/*.capnp and of the vesk-package schemas, builds the driver
# (driver/, one cargo crate for every case) against the runtime, and
# runs every case of cases.txt in both directions:
#   writer: driver write CASE | capnp convert binary:text SCHEMA TYPE
#           must print exactly cases/CASE.txt;
#   reader: capnp convert text:binary SCHEMA TYPE < cases/CASE.in.txt (or
#           cases/CASE.txt) | driver read CASE must find every value;
#   printer: driver show CASE prints the writer's message with {:?} and
#           {:#?}, which must equal what capnp convert binary:text prints
#           with --short and without.
# Then driver annotations reads the vesk-package annotations back through
# the generated schemas (driver/annotations.rs).
#
# Usage: roundtrip.sh --plugin PLUGIN --work DIR [--case NAME]...
# Needs CARGO_TARGET_DIR and cargo, or CARGO.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../typecheck/lib.sh"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

plugin= work= only=()
while (($#)); do
    case $1 in
        --plugin) plugin=$2; shift 2 ;;
        --work) work=$2; shift 2 ;;
        --case) only+=("$2"); shift 2 ;;
        *) tc_fail "unknown argument $1" ;;
    esac
done
[[ -x "$plugin" ]] || tc_fail "plugin not found: $plugin"
[[ -n "$work" ]] || tc_fail "--work is required"
tc_setup_cargo
mkdir -p "$work"
work=$(cd "$work" && pwd)

# Modules: the fixture schemas in one request, the vesk-package schemas in another.
# A module that did not change keeps its file, so that cargo can skip work.
out="$work/generated"
fresh="$work/generated.new"
rm -rf "$fresh"
mkdir -p "$fresh" "$out"
if ! capnp compile -o "$plugin:$fresh" --src-prefix="$here/schemas" "$here"/schemas/*.capnp 2>"$work/generate.log" ||
    ! capnp compile -o "$plugin:$fresh" --src-prefix="$TC_REPO/schemas" \
        "$TC_REPO/schemas/application.capnp" "$TC_REPO/schemas/profile.capnp" 2>>"$work/generate.log"; then
    cat "$work/generate.log" >&2
    tc_fail "generation failed"
fi
for file in "$out"/*; do
    [[ -e "$file" && ! -e "$fresh/$(basename "$file")" ]] && rm "$file"
done
for file in "$fresh"/*; do
    cmp -s "$file" "$out/$(basename "$file")" || cp "$file" "$out/"
done
rm -rf "$fresh"

# The driver crate: the generated modules at its root, the cases beside them.
crate="$work/crate"
mkdir -p "$crate/src"
cat >"$crate/Cargo.toml.new" <<TOML
[package]
name = "roundtrip-driver"
version = "0.0.0"
edition = "2021"
publish = false

[[bin]]
name = "driver"
path = "src/main.rs"

[dependencies]
capnp = { package = "tolvane-runtime", path = "$TC_RUNTIME", default-features = false }

# No debug information: the generated modules are large, and a failure is
# read from the driver's message, not from a debugger.
[profile.dev]
debug = 0

[workspace]
TOML
{
    echo "// Written by roundtrip.sh: the generated modules and the fixture cases."
    for file in $(tc_generated_files "$out"); do
        echo "pub mod $(tc_module_name "$file") { include!(\"$file\"); }"
    done
    echo "#[path = \"$here/driver/harness.rs\"]"
    echo "mod harness;"
    echo "#[path = \"$here/driver/mod.rs\"]"
    echo "mod driver;"
    echo "fn main() { driver::main() }"
} >"$crate/src/main.rs.new"
# Unchanged files keep their times, so cargo can skip work.
for file in Cargo.toml src/main.rs; do
    if cmp -s "$crate/$file.new" "$crate/$file"; then rm "$crate/$file.new"; else mv "$crate/$file.new" "$crate/$file"; fi
done
tc_cargo "$crate/cargo.log" build --manifest-path "$crate/Cargo.toml" --quiet || tc_fail "the driver does not build"
driver="$CARGO_TARGET_DIR/debug/driver"

# The case table: NAME SCHEMA TYPE [SCHEMA TYPE], the second pair (default:
# the first) for the reader's input. Paths are relative to the repository.
declare -A decode_with=() encode_with=()
names=()
while read -r name schema type in_schema in_type; do
    [[ -z "$name" || $name == \#* ]] && continue
    names+=("$name")
    decode_with[$name]="$TC_REPO/$schema $type"
    encode_with[$name]="$TC_REPO/${in_schema:-$schema} ${in_type:-$type}"
done <"$here/cases.txt"

# Every case of the driver is in the table and the other way round.
if ! diff <(printf '%s\n' "${names[@]}" | sort) <("$driver" list | sort) >"$work/cases.diff"; then
    cat "$work/cases.diff" >&2
    tc_fail "cases.txt and the driver's cases differ (< only in cases.txt, > only in the driver)"
fi
((${#only[@]})) && names=("${only[@]}")

# show_matches NAME SCHEMA TYPE MESSAGE PRETTY: {:?} and {:#?} of the message,
# printed by the driver, equal capnp's --short form and its pretty form (the
# file PRETTY, made before).
show_matches() {
    local name=$1 schema=$2 type=$3 message=$4 pretty=$5 out=$results/$1
    if ! "$driver" show "$name" <"$message" >"$out.show" 2>"$out.show.log" ||
        ! capnp convert --quiet --short binary:text "$schema" "$type" <"$message" >"$out.short" 2>>"$out.show.log"; then
        echo "FAIL printer $name:" >&2
        cat "$out.show.log" >&2
        return 1
    fi
    local status=0
    if ! diff -u --label "capnp --short" --label "{:?}" "$out.short" <(head -n 1 "$out.show") >"$out.show.diff"; then
        echo "FAIL printer $name: {:?} differs from capnp convert --short:" >&2
        cat "$out.show.diff" >&2
        status=1
    fi
    if ! diff -u --label "capnp" --label "{:#?}" "$pretty" <(tail -n +2 "$out.show") >"$out.show.diff"; then
        echo "FAIL printer $name: {:#?} differs from capnp convert binary:text:" >&2
        cat "$out.show.diff" >&2
        status=1
    fi
    return $status
}

results="$work/results"
rm -rf "$results"
mkdir -p "$results"
failures=0
for name in "${names[@]}"; do
    expected="$here/cases/$name.txt"
    input="$here/cases/$name.in.txt"
    [[ -f "$input" ]] || input=$expected
    read -r schema type <<<"${decode_with[$name]}"
    if ! "$driver" write "$name" >"$results/$name.bin" 2>"$results/$name.log" ||
        ! capnp convert --quiet binary:text "$schema" "$type" <"$results/$name.bin" >"$results/$name.txt" 2>>"$results/$name.log"; then
        echo "FAIL writer $name:" >&2
        cat "$results/$name.log" >&2
        failures=$((failures + 1))
    elif ! diff -u "$expected" "$results/$name.txt" >"$results/$name.diff"; then
        echo "FAIL writer $name: capnp prints another message than cases/$name.txt:" >&2
        cat "$results/$name.diff" >&2
        failures=$((failures + 1))
    fi
    if [[ -s "$results/$name.bin" ]] && ! show_matches "$name" "$schema" "$type" "$results/$name.bin" "$results/$name.txt"; then
        failures=$((failures + 1))
    fi
    read -r schema type <<<"${encode_with[$name]}"
    # capnp prints a negative zero as -0, which its parser reads as the
    # integer 0: the input spells it -0.0.
    sed -E 's/(^|[ [(])-0([],) ]|$)/\1-0.0\2/g' "$input" >"$results/$name.in.txt"
    if ! capnp convert text:binary "$schema" "$type" <"$results/$name.in.txt" >"$results/$name.in.bin" 2>"$results/$name.in.log"; then
        echo "FAIL reader $name: capnp does not encode $(basename "$input"):" >&2
        cat "$results/$name.in.log" >&2
        failures=$((failures + 1))
    elif ! "$driver" read "$name" <"$results/$name.in.bin" 2>>"$results/$name.in.log"; then
        echo "FAIL reader $name:" >&2
        cat "$results/$name.in.log" >&2
        failures=$((failures + 1))
    fi
done
# The vesk-package annotations, read back through the generated schemas.
if ! "$driver" annotations >"$results/annotations.log" 2>&1; then
    cat "$results/annotations.log" >&2
    failures=$((failures + 1))
fi
((failures == 0)) || tc_fail "$failures of $((${#names[@]} * 3)) round trips and prints failed (outputs in $results)"
echo "ok: ${#names[@]} cases, each written, read and printed"
