#!/usr/bin/env bash
# Random-schema type-check: draws one schema per seed with the generator,
# compiles it with capnp, generates its module with the plugin, and
# type-checks the modules of many seeds in one scratch crate against the
# runtime stand-in. A seed whose module does not compile is taken out and the
# rest checked again, until the crate is clean. With --minimise every failing
# seed is shrunk (the generator leaves numbered items out while the failure
# stays the same) and printed as a small schema.
#
# Usage: run.sh --generator GEN --plugin PLUGIN --work DIR --seeds FIRST-LAST|N,N,...
#              [--batch N] [--minimise]
# Needs CARGO_TARGET_DIR (shared with the type-check tests) and cargo, or CARGO.
# Exit status: 0 when every seed generates and type-checks, 1 otherwise.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../typecheck/lib.sh"

generator= plugin= work= seeds= batch=250 minimise=
while (($#)); do
    case $1 in
        --generator) generator=$2; shift 2 ;;
        --plugin) plugin=$2; shift 2 ;;
        --work) work=$2; shift 2 ;;
        --seeds) seeds=$2; shift 2 ;;
        --batch) batch=$2; shift 2 ;;
        --minimise) minimise=1; shift ;;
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
    "$generator" "$seed" ${omit:+--omit "$omit"} >"$schema"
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
    awk -v module="s${seed}_capnp.rs" '
        /^error/ { error = $0; next }
        /^warning/ { error = ""; next }
        /^ *--> / && error != "" { if (index($0, module)) { print error; exit }; error = "" }' "$log"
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

check_failures=()
for ((start = 0; start < ${#checked[@]}; start += batch)); do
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

echo "seeds $seeds: ${#seed_list[@]} drawn, ${#invalid[@]} refused by capnp, ${#generation_failures[@]} failed to" \
    "generate, ${#check_failures[@]} failed to type-check"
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
((${#invalid[@]} + ${#generation_failures[@]} + ${#check_failures[@]} == 0))
