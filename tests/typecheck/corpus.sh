#!/usr/bin/env bash
# Runs the generator over real schemas, one request per file, and proves with
# one `cargo check` that everything it generates type-checks against the
# runtime. Files with a known reason not to type-check are checked
# for generation only, and test.capnp for its exact refusal.
#
# Usage: corpus.sh --plugin PLUGIN --work DIR --corpus [DIR]
#        corpus.sh --plugin PLUGIN --work DIR --system [INCLUDE_DIR]
# --corpus: the schema corpus (default: ../shared/corpus beside the
#   repository, or TOLVANE_CORPUS_DIR); its README gives the compile flags.
# --system: the schemas installed with libcapnp-dev (default /usr/include):
#   capnp/*.capnp and capnp/compat/json.capnp, and beside them the schemas of
#   schemas/system_users/, which import some of them.
# Exits 77 (skipped) when the schemas are not there.
# Needs CARGO_TARGET_DIR and cargo, or CARGO.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

plugin= work= mode= root=
while (($#)); do
    case $1 in
        --plugin) plugin=$2; shift 2 ;;
        --work) work=$2; shift 2 ;;
        --corpus | --system)
            mode=${1#--}
            shift
            if (($#)) && [[ $1 != --* ]]; then root=$1; shift; fi ;;
        *) tc_fail "unknown argument $1" ;;
    esac
done
[[ -x "$plugin" ]] || tc_fail "plugin not found: $plugin"
[[ -n "$work" && -n "$mode" ]] || tc_fail "--work and one of --corpus, --system are required"

if [[ $mode == corpus ]]; then
    root=${root:-${TOLVANE_CORPUS_DIR:-$TC_REPO/../shared/corpus}}
    base="$root/capnproto"
    [[ -d "$base/c++/src/capnp" ]] ||
        tc_skip "no schema corpus at $root (expected capnproto/c++/src/capnp inside; set TOLVANE_CORPUS_DIR)"
    include="$base/c++/src"
    mapfile -t files < <(cd "$include" && find capnp -name '*.capnp' | LC_ALL=C sort)
else
    include=${root:-/usr/include}
    [[ -f "$include/capnp/schema.capnp" ]] ||
        tc_skip "no system schemas at $include/capnp (install libcapnp-dev)"
    mapfile -t files < <(cd "$include" && { ls capnp/*.capnp; ls capnp/compat/json.capnp; } | LC_ALL=C sort)
fi
((${#files[@]})) || tc_fail "no schemas found below $include"
tc_setup_cargo
rm -rf "$work/generated"
mkdir -p "$work/generated"

# The generated file of a requested file name: capnp/rpc-twoparty.capnp
# gives capnp/rpc_twoparty_capnp.rs.
output_of() {
    local dir stem
    dir=$(dirname "$1")
    stem=$(basename "$1" .capnp)
    echo "$dir/${stem//-/_}_capnp.rs"
}

typecheck=() generation_only=() failures=0
for file in "${files[@]}"; do
    out="$work/generated/${file//\//_}"
    log="$out.log"
    status=0
    tc_generate "$plugin" "$out" "$log" -- \
        --no-standard-import -I "$include" --src-prefix="$include" "$include/$file" || status=$?
    case $file in
        capnp/test.capnp)
            # Fields of type List(AnyPointer) cannot be rendered.
            if ((status == 0)); then
                echo "FAIL: $file generated, but List(AnyPointer) must be refused" >&2
                failures=$((failures + 1))
            elif ! grep -Fxq 'Failed: List(AnyPointer) is unsupported' "$log"; then
                echo "FAIL: $file refused with another error than 'Failed: List(AnyPointer) is unsupported':" >&2
                cat "$log" >&2
                failures=$((failures + 1))
            elif [[ -n "$(find "$out" -type f)" ]]; then
                echo "FAIL: $file was refused but still wrote $(find "$out" -type f)" >&2
                failures=$((failures + 1))
            else
                echo "refused as expected: $file"
            fi
            continue ;;
    esac
    if ((status != 0)); then
        echo "FAIL: generation failed for $file:" >&2
        cat "$log" >&2
        failures=$((failures + 1))
        continue
    fi
    generated="$out/$(output_of "$file")"
    if [[ ! -f "$generated" ]]; then
        echo "FAIL: $file generated no $(output_of "$file")" >&2
        failures=$((failures + 1))
        continue
    fi
    case $file in
        capnp/test-import.capnp | capnp/test-import2.capnp)
            # Their code names test.capnp's module, which is refused above.
            generation_only+=("$file") ;;
        *) typecheck+=("$generated") ;;
    esac
done
if [[ $mode == system ]]; then
    users="$TC_REPO/tests/typecheck/schemas/system_users"
    for user in "$users"/*.capnp; do
        name=$(basename "$user")
        out="$work/generated/users_$name"
        if ! tc_generate "$plugin" "$out" "$out.log" -- -I "$include" --src-prefix="$users" "$user"; then
            echo "FAIL: generation failed for $name:" >&2
            cat "$out.log" >&2
            failures=$((failures + 1))
            continue
        fi
        typecheck+=("$out/$(output_of "$name")")
    done
fi
((failures == 0)) || tc_fail "$failures of ${#files[@]} schemas failed generation"
echo "generated ${#files[@]} schemas; generation only: ${generation_only[*]:-none}"

tc_write_crate "$work/crate" "typecheck-$mode" "${typecheck[@]}"
tc_check_crate "$work/crate" || tc_fail "generated code of the $mode schemas does not type-check"
echo "ok: ${#typecheck[@]} generated modules type-check ($(cat "${typecheck[@]}" | wc -l) lines)"
