#!/usr/bin/env bash
# Generates Rust modules for a set of fixture schemas with the plugin and
# proves with one `cargo check` that they type-check against the runtime.
#
# Usage: typecheck.sh --plugin PLUGIN --work DIR --schemas DIR
#            [--parent-module A::B] [--place MODULE=A::B]... [--each]
#        typecheck.sh --plugin PLUGIN --work DIR --large COUNT
# --schemas compiles every *.capnp file of DIR in one request, or with --each
# every file in a request of its own (a request then carries nodes of files
# it neither names nor imports directly); --large first
# writes a schema of COUNT structs (large_schema.sh) into the work directory.
# --parent-module runs the plugin as a filter with that default parent
# module, and the scratch crate declares the modules under it; --place puts
# one generated module (for example x_capnp, of a file that carries a
# parentModule annotation) under another module path.
# Needs CARGO_TARGET_DIR (shared between the tests) and cargo, or CARGO.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

plugin= work= schemas= large= parent_module= each=
declare -A place=()
while (($#)); do
    case $1 in
        --parent-module) parent_module=$2; shift 2 ;;
        --place) place[${2%%=*}]=${2#*=}; shift 2 ;;
        --plugin) plugin=$2; shift 2 ;;
        --work) work=$2; shift 2 ;;
        --schemas) schemas=$2; shift 2 ;;
        --large) large=$2; shift 2 ;;
        --each) each=1; shift ;;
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
compile_args=(-I "$TC_REPO/schemas" --src-prefix="$schemas" "${files[@]}")
generate() {
    if [[ -n "$each" ]]; then
        rm -rf "$out"
        mkdir -p "$out"
        : >"$work/generate.log"
        local file
        for file in "${files[@]}"; do
            capnp compile -o "$plugin:$out" -I "$TC_REPO/schemas" --src-prefix="$schemas" "$file" \
                2>>"$work/generate.log" || return 1
        done
    elif [[ -z "$parent_module" ]]; then
        tc_generate "$plugin" "$out" "$work/generate.log" -- "${compile_args[@]}"
    else
        rm -rf "$out"
        mkdir -p "$out"
        capnp compile -o- "${compile_args[@]}" >"$work/request.bin" 2>"$work/generate.log" &&
            "$plugin" --output "$out" --parent-module "$parent_module" <"$work/request.bin" 2>>"$work/generate.log"
    fi
}
if ! generate; then
    echo "generation failed for $(basename -a "${files[@]}" | tr '\n' ' '):" >&2
    cat "$work/generate.log" >&2
    exit 1
fi

mapfile -t generated < <(tc_generated_files "$out")
if ((${#generated[@]} != ${#files[@]})); then
    tc_fail "expected ${#files[@]} generated files, found ${#generated[@]}: ${generated[*]}"
fi

entries=()
for file in "${generated[@]}"; do
    module=$(tc_module_name "$file")
    parent=${place[$module]-$parent_module}
    entries+=("${parent:+$parent=}$file")
done
tc_write_crate "$work/crate" "typecheck-$(basename "$work")" "${entries[@]}"
tc_check_crate "$work/crate" || tc_fail "generated code for $(basename "$work") does not type-check"
echo "ok: ${#generated[@]} generated modules type-check ($(cat "${generated[@]}" | wc -l) lines)"
