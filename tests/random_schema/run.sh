#!/usr/bin/env bash
# Random-schema type-check: draws one schema per seed with the generator,
# compiles it with capnp, generates its module with the plugin, and
# type-checks the modules of many seeds in one scratch crate against the
# runtime. A seed whose module does not compile is taken out and the
# rest checked again, until the crate is clean. With --minimise every failing
# seed is shrunk (the generator leaves numbered items out while the failure
# stays the same) and printed as a small schema.
#
# With --roundtrip every seed is also run through the reference tool: the
# generator writes a writer and a reader for each struct of the schema (data
# fields filled with values drawn from the seed) and the message in capnp's
# text format; the modules and drivers of a batch are built as one program
# against the runtime (the build is the type-check), and for each struct
#   writer: its message, printed by capnp convert binary:text, must equal the
#           expected text as capnp prints it;
#   printer: {:?} and {:#?} of the writer's message must equal what capnp
#           convert binary:text prints with --short and without;
#   reader: the expected text, encoded by capnp convert text:binary, must read
#           back every value.
#
# Usage: run.sh --generator GEN --plugin PLUGIN --work DIR --seeds FIRST-LAST|N,N,...
#              [--batch N] [--minimise] [--roundtrip]
# Needs CARGO_TARGET_DIR and cargo, or CARGO.
# Exit status: 0 when every seed generates and type-checks, 1 otherwise.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../typecheck/lib.sh"

generator= plugin= work= seeds= batch=250 minimise= roundtrip=
while (($#)); do
    case $1 in
        --generator) generator=$2; shift 2 ;;
        --plugin) plugin=$2; shift 2 ;;
        --work) work=$2; shift 2 ;;
        --seeds) seeds=$2; shift 2 ;;
        --batch) batch=$2; shift 2 ;;
        --minimise) minimise=1; shift ;;
        --roundtrip) roundtrip=1; shift ;;
        *) tc_fail "unknown argument $1" ;;
    esac
done
[[ -x "$generator" ]] || tc_fail "generator not found: $generator"
[[ -x "$plugin" ]] || tc_fail "plugin not found: $plugin"
[[ -n "$work" ]] || tc_fail "--work is required"
if [[ $seeds =~ ^([0-9]+)-([0-9]+)$ ]]; then
    mapfile -t seed_list < <(seq "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}")
elif [[ $seeds =~ ^[0-9]+(,[0-9]+)*$ ]]; then
    IFS=, read -r -a seed_list <<<"$seeds"
else
    tc_fail "--seeds wants FIRST-LAST or N,N,..."
fi
tc_setup_cargo
mkdir -p "$work"
work=$(cd "$work" && pwd)

# generate SEED DIR [OMIT]: writes DIR/s«seed».capnp and its module into
# DIR/generated. Returns 2 when the schema compiler refuses the schema (a
# fault of the generator), 1 when the plugin fails (a finding; its message is
# in DIR/s«seed».log).
generate() {
    local seed=$1 dir=$2 omit=${3:-}
    local schema="$dir/s$seed.capnp"
    local drivers=()
    [[ -n "$roundtrip" && -z "$omit" ]] && drivers=(--roundtrip "$dir/s$seed")
    "$generator" "$seed" ${omit:+--omit "$omit"} "${drivers[@]}" >"$schema"
    if ! capnp compile -o- -I "$TC_REPO/schemas" --src-prefix="$dir" "$schema" >"$dir/s$seed.bin" 2>"$dir/s$seed.log"; then
        return 2
    fi
    mkdir -p "$dir/generated"
    "$plugin" --output "$dir/generated" <"$dir/s$seed.bin" 2>"$dir/s$seed.log" || return 1
}

# The primary location of every error in a cargo log (the first "-->" line
# after an error's header). Warnings and the notes of an error, which may
# point into other modules, are left out.
error_locations() {
    awk '/^error/ { open = 1; next }
        /^warning/ { open = 0; next }
        open && /^ *--> / { print; open = 0 }' "$1"
}

# check_seeds CRATE SEED...: type-checks the modules of the seeds in one
# crate; prints the seeds whose modules have errors (none when clean).
check_seeds() {
    local crate=$1 seed
    shift
    local entries=()
    for seed in "$@"; do entries+=("$work/seeds/generated/s${seed}_capnp.rs"); done
    tc_write_crate "$crate" "random-$(basename "$crate")" "${entries[@]}"
    if cargo check --manifest-path "$crate/Cargo.toml" --lib --offline >"$crate/cargo.log" 2>&1; then
        return 0
    fi
    local failing
    failing=$(error_locations "$crate/cargo.log" | grep -oE '/s[0-9]+_capnp\.rs' | grep -oE 's[0-9]+_capnp' |
        tr -dc '0-9\n' | sort -un || true)
    if [[ -z "$failing" ]]; then
        # No error names a module: split the batch to find the seeds.
        if (($# == 1)); then
            echo "$1"
            return 0
        fi
        local half=$(($# / 2))
        check_seeds "$crate" "${@:1:half}"
        check_seeds "$crate" "${@:half+1}"
        return 0
    fi
    echo "$failing"
}

# The first error of a seed's module in a cargo log: its code and message.
first_error() {
    local log=$1 seed=$2
    awk -v module="/s${seed}_capnp.rs" -v driver="/s${seed}_roundtrip.rs" '
        /^error/ { error = $0; next }
        /^warning/ { error = ""; next }
        /^ *--> / && error != "" { if (index($0, module) || index($0, driver)) { print error; exit }; error = "" }' "$log"
}

# failure_key SEED DIR [OMIT]: what the failure of a seed looks like, for the
# minimiser: "generation: «message»", "check: «error code»", "ok", or
# "invalid" when the schema does not compile.
failure_key() {
    local seed=$1 dir=$2 omit=${3:-} status=0
    rm -rf "$dir/generated"
    generate "$seed" "$dir" "$omit" || status=$?
    case $status in
        2) echo invalid; return ;;
        1) echo "generation: $(tail -n 1 "$dir/s$seed.log")"; return ;;
    esac
    tc_write_crate "$dir/crate" "random-minimise" "$dir/generated/s${seed}_capnp.rs"
    if cargo check --manifest-path "$dir/crate/Cargo.toml" --lib --offline >"$dir/crate/cargo.log" 2>&1; then
        echo ok
        return
    fi
    local code
    code=$(grep -m1 -oE '^error(\[E[0-9]+\])?' "$dir/crate/cargo.log" || true)
    echo "check: ${code:-error}"
}

# minimise SEED KEY: leaves out numbered items, the outermost first, as long
# as the failure keeps its key; prints the schema that is left.
minimise() {
    local seed=$1 key=$2
    local dir="$work/minimise/s$seed"
    rm -rf "$dir"
    mkdir -p "$dir"
    local omit="" item
    "$generator" "$seed" >"$dir/full.capnp"
    local items
    items=$(grep -oE '^ *#\[[0-9]+\]' "$dir/full.capnp" | tr -dc '0-9\n')
    for item in $items; do
        # Items inside one already left out are gone from the text.
        "$generator" "$seed" ${omit:+--omit "$omit"} >"$dir/current.capnp"
        grep -qE "^ *#\[$item\]$" "$dir/current.capnp" || continue
        local trial=${omit:+$omit,}$item
        if [[ $(failure_key "$seed" "$dir" "$trial") == "$key" ]]; then omit=$trial; fi
    done
    "$generator" "$seed" ${omit:+--omit "$omit"} | grep -vE '^ *#\[[0-9]+\]$'
}

rm -rf "$work/seeds"
mkdir -p "$work/seeds"
invalid=() generation_failures=() checked=()
for seed in "${seed_list[@]}"; do
    status=0
    generate "$seed" "$work/seeds" || status=$?
    case $status in
        0) checked+=("$seed") ;;
        1) generation_failures+=("$seed") ;;
        *) invalid+=("$seed") ;;
    esac
done

# With --roundtrip the build of the round-trip program is the type-check: a
# seed whose module has errors there counts as failing to type-check.
check_failures=()
[[ -n "$roundtrip" ]] || for ((start = 0; start < ${#checked[@]}; start += batch)); do
    remaining=("${checked[@]:start:batch}")
    crate="$work/crate-$((start / batch))"
    while ((${#remaining[@]})); do
        mapfile -t failing < <(check_seeds "$crate" "${remaining[@]}")
        ((${#failing[@]})) || break
        for seed in "${failing[@]}"; do
            check_failures+=("$seed")
            cp "$crate/cargo.log" "$work/seeds/s$seed.cargo.log"
        done
        mapfile -t remaining < <(printf '%s\n' "${remaining[@]}" | grep -vxF -f <(printf '%s\n' "${failing[@]}") || true)
    done
done

# ---- round trips ----

# build_drivers CRATE SEED...: builds the round-trip program of the seeds;
# prints the seeds whose module or driver has errors (none when it builds).
build_drivers() {
    local crate=$1 seed
    shift
    mkdir -p "$crate/src"
    cat >"$crate/Cargo.toml" <<TOML
[package]
name = "random-roundtrip-$(basename "$crate")"
version = "0.0.0"
edition = "2021"
publish = false

[[bin]]
name = "random-roundtrip-$(basename "$crate")"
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
        echo "// Written by run.sh --roundtrip: modules and round trips of random schemas."
        echo "#[path = \"$TC_REPO/tests/roundtrip/driver/harness.rs\"]"
        echo "mod harness;"
        for seed in "$@"; do
            echo "pub mod s${seed}_capnp { include!(\"$work/seeds/generated/s${seed}_capnp.rs\"); }"
            echo "#[path = \"$work/seeds/s${seed}_roundtrip.rs\"]"
            echo "mod s${seed}_roundtrip;"
        done
        echo "fn main() {"
        echo "    let mut cases = Vec::new();"
        for seed in "$@"; do echo "    cases.extend(s${seed}_roundtrip::cases());"; done
        echo "    harness::run(cases);"
        echo "}"
    } >"$crate/src/main.rs.new"
    if cmp -s "$crate/src/main.rs.new" "$crate/src/main.rs"; then rm "$crate/src/main.rs.new"; else mv "$crate/src/main.rs.new" "$crate/src/main.rs"; fi
    if cargo build --manifest-path "$crate/Cargo.toml" --offline >"$crate/cargo.log" 2>&1; then
        return 0
    fi
    local failing
    failing=$(error_locations "$crate/cargo.log" | grep -oE '/s[0-9]+_(capnp|roundtrip)\.rs' | grep -oE 's[0-9]+_' |
        tr -dc '0-9\n' | sort -un || true)
    if [[ -z "$failing" ]]; then
        if (($# == 1)); then
            echo "$1"
            return 0
        fi
        local half=$(($# / 2))
        build_drivers "$crate" "${@:1:half}"
        build_drivers "$crate" "${@:half+1}"
        return 0
    fi
    echo "$failing"
}

# round_trip DRIVER SEED: runs the cases of a seed; prints one line per
# failing case and returns non-zero when there is one.
round_trip() {
    local driver=$1 seed=$2 name type text status=0
    local schema="$work/seeds/s$seed.capnp" dir="$work/roundtrip/s$seed"
    # --quiet: capnp takes the framed message of an empty struct for a flat
    # one and refuses it unless told not to guess.
    local convert=(capnp convert --quiet -I "$TC_REPO/schemas")
    mkdir -p "$dir"
    while IFS=$'\t' read -r name type text; do
        printf '%s\n' "$text" >"$dir/$name.expected.txt"
        if ! "${convert[@]}" text:binary "$schema" "$type" <"$dir/$name.expected.txt" >"$dir/$name.expected.bin" 2>"$dir/$name.log" ||
            ! "${convert[@]}" binary:text "$schema" "$type" <"$dir/$name.expected.bin" >"$dir/$name.expected.printed" 2>>"$dir/$name.log"; then
            echo "$name ($type): capnp refuses the expected text: $(grep -m1 -i 'error\|fail' "$dir/$name.log")"
            status=1
            continue
        fi
        if ! "$driver" write "$name" >"$dir/$name.bin" 2>"$dir/$name.log" ||
            ! "${convert[@]}" binary:text "$schema" "$type" <"$dir/$name.bin" >"$dir/$name.printed" 2>>"$dir/$name.log"; then
            echo "$name ($type): writer: $(head -n 3 "$dir/$name.log" | tr '\n' ' ')"
            status=1
        elif ! diff "$dir/$name.expected.printed" "$dir/$name.printed" >"$dir/$name.diff"; then
            echo "$name ($type): writer: capnp prints another message (diff in $dir/$name.diff): $(grep -m1 '^>' "$dir/$name.diff")"
            status=1
        elif ! "$driver" show "$name" <"$dir/$name.bin" >"$dir/$name.show" 2>"$dir/$name.log" ||
            ! "${convert[@]}" --short binary:text "$schema" "$type" <"$dir/$name.bin" >"$dir/$name.short" 2>>"$dir/$name.log"; then
            echo "$name ($type): printer: $(head -n 3 "$dir/$name.log" | tr '\n' ' ')"
            status=1
        elif ! diff "$dir/$name.short" <(head -n 1 "$dir/$name.show") >"$dir/$name.diff" ||
            ! diff "$dir/$name.printed" <(tail -n +2 "$dir/$name.show") >>"$dir/$name.diff"; then
            echo "$name ($type): printer: {:?} or {:#?} differs from capnp (diff in $dir/$name.diff): $(grep -m1 '^>' "$dir/$name.diff")"
            status=1
        fi
        if ! "$driver" read "$name" <"$dir/$name.expected.bin" 2>"$dir/$name.read.log"; then
            echo "$name ($type): reader: $(head -n 1 "$dir/$name.read.log")"
            status=1
        fi
    done <"$work/seeds/s$seed.cases"
    return $status
}

driver_failures=() roundtrip_failures=() passing=()
if [[ -n "$roundtrip" ]]; then
    passing=("${checked[@]}")
    rm -rf "$work/roundtrip"
    mkdir -p "$work/roundtrip"
    for ((start = 0; start < ${#passing[@]}; start += batch)); do
        remaining=("${passing[@]:start:batch}")
        crate="$work/roundtrip-crate-$((start / batch))"
        while ((${#remaining[@]})); do
            mapfile -t failing < <(build_drivers "$crate" "${remaining[@]}")
            ((${#failing[@]})) || break
            for seed in "${failing[@]}"; do
                # The first error of the seed is in its module or in its driver.
                where=$(error_locations "$crate/cargo.log" | grep -oE "/s${seed}_(capnp|roundtrip)\.rs" || true)
                if [[ ${where%%$'\n'*} == *_capnp.rs ]]; then
                    check_failures+=("$seed")
                    cp "$crate/cargo.log" "$work/seeds/s$seed.cargo.log"
                else
                    driver_failures+=("$seed")
                    cp "$crate/cargo.log" "$work/seeds/s$seed.roundtrip-cargo.log"
                fi
            done
            mapfile -t remaining < <(printf '%s\n' "${remaining[@]}" | grep -vxF -f <(printf '%s\n' "${failing[@]}") || true)
        done
        ((${#remaining[@]})) || continue
        driver="$CARGO_TARGET_DIR/debug/random-roundtrip-$(basename "$crate")"
        for seed in "${remaining[@]}"; do
            if ! round_trip "$driver" "$seed" >"$work/roundtrip/s$seed.failures"; then
                roundtrip_failures+=("$seed")
            fi
        done
    done
fi

echo "seeds $seeds: ${#seed_list[@]} drawn, ${#invalid[@]} refused by capnp, ${#generation_failures[@]} failed to" \
    "generate, ${#check_failures[@]} failed to type-check"
if [[ -n "$roundtrip" ]]; then
    cases=0
    for seed in "${passing[@]}"; do
        [[ " ${check_failures[*]} ${driver_failures[*]} " == *" $seed "* ]] && continue
        cases=$((cases + $(wc -l <"$work/seeds/s$seed.cases")))
    done
    echo "round trips: $cases structs of $((${#passing[@]} - ${#check_failures[@]} - ${#driver_failures[@]})) seeds written, printed and read," \
        "${#driver_failures[@]} seeds whose driver does not build, ${#roundtrip_failures[@]} seeds with failing round trips"
fi
for seed in "${invalid[@]}"; do
    echo "seed $seed: the generator drew a schema capnp refuses (a fault of the generator):"
    head -n 5 "$work/seeds/s$seed.log" | sed 's/^/    /'
done
report() {
    local seed=$1 what=$2 key=$3
    echo
    echo "seed $seed: $what"
    if [[ -n "$minimise" ]]; then
        echo "minimised ($key):"
        minimise "$seed" "$key" | sed 's/^/    /'
    fi
}
for seed in "${generation_failures[@]}"; do
    report "$seed" "generation failed: $(tail -n 1 "$work/seeds/s$seed.log")" \
        "generation: $(tail -n 1 "$work/seeds/s$seed.log")"
done
for seed in "${check_failures[@]}"; do
    error=$(first_error "$work/seeds/s$seed.cargo.log" "$seed")
    code=$(grep -oE '^error(\[E[0-9]+\])?' <<<"$error" || true)
    report "$seed" "does not type-check: $error" "check: ${code:-error}"
done
for seed in "${driver_failures[@]}"; do
    echo
    echo "seed $seed: the round-trip driver does not build: $(first_error "$work/seeds/s$seed.roundtrip-cargo.log" "$seed")"
done
for seed in "${roundtrip_failures[@]}"; do
    echo
    echo "seed $seed: round trips fail:"
    sed 's/^/    /' "$work/roundtrip/s$seed.failures"
done
((${#invalid[@]} + ${#generation_failures[@]} + ${#check_failures[@]} + ${#driver_failures[@]} + ${#roundtrip_failures[@]} == 0))
