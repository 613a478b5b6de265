#!/usr/bin/env bash
# Generates Rust modules for a set of fixture schemas with the plugin and
# proves with one `cargo check` that they type-check against the runtime
# stand-in.
#
# Usage: typecheck.sh --plugin PLUGIN --work DIR --schemas DIR
#        typecheck.sh --plugin PLUGIN --work DIR --large COUNT
# --schemas compiles every *.capnp file of DIR in one request; --large first
# writes a schema of COUNT structs (large_schema.sh) into the work directory.
# Needs CARGO_TARGET_DIR (shared between the tests) and cargo, or CARGO.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

plugin= work= schemas= large=
while (($#)); do
    case $1 in
        --plugin) plugin=$2; shift 2 ;;
        --work) work=$2; shift 2 ;;
        --schemas) schemas=$2; shift 2 ;;
        --large) large=$2; shift 2 ;;
        *) tc_fail "unknown argument $1" ;;
    esac
done
[[ -x "$plugin" ]] || tc_fail "plugin not found: $plugin"
[[ -n "$work" ]] || tc_fail "--work is required"
tc_setup_cargo
mkdir -p "$work"

if [[ -n "$large" ]]; then
    schemas="$work/schemas"
    mkdir -p "$schemas"
    bash "$(dirname "${BASH_SOURCE[0]}")/large_schema.sh" "$schemas/large.capnp" "$large"
fi
[[ -d "$schemas" ]] || tc_fail "no schema directory: $schemas"

mapfile -t files < <(find "$schemas" -maxdepth 1 -name '*.capnp' | LC_ALL=C sort)
((${#files[@]})) || tc_fail "no schemas in $schemas"

out="$work/generated"
if ! tc_generate "$plugin" "$out" "$work/generate.log" -- \
        -I "$TC_REPO/schemas" --src-prefix="$schemas" "${files[@]}"; then
    echo "generation failed for $(basename -a "${files[@]}" | tr '\n' ' '):" >&2
    cat "$work/generate.log" >&2
    exit 1
fi

mapfile -t generated < <(tc_generated_files "$out")
if ((${#generated[@]} != ${#files[@]})); then
    tc_fail "expected ${#files[@]} generated files, found ${#generated[@]}: ${generated[*]}"
fi

tc_write_crate "$work/crate" "typecheck-$(basename "$work")" "${generated[@]}"
tc_check_crate "$work/crate" || tc_fail "generated code for $(basename "$work") does not type-check"
echo "ok: ${#generated[@]} generated modules type-check ($(cat "${generated[@]}" | wc -l) lines)"
