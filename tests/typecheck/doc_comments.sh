#!/usr/bin/env bash
# The schema's doc comments in generated code (--doc-comments): the modules
# of schemas/doc_comments/ and of a schema written here whose comments hold
# what rustc refuses in a comment or what would end one (CRLF, a lone CR, a
# right-to-left override, a line separator, control characters) type-check,
# as does the module of a file in a folder whose name holds bidirectional
# formatting (escaped in its header),
# and `cargo doc` documents them without a warning, the comments in the
# pages.
#
# Usage: doc_comments.sh --plugin PLUGIN --work DIR
# Needs CARGO_TARGET_DIR (shared between the tests) and cargo, or CARGO.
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
tc_setup_cargo
mkdir -p "$work"
work=$(cd "$work" && pwd)
rm -rf "$work/schemas" "$work/generated"
mkdir -p "$work/schemas" "$work/generated"

cp "$TC_REPO/tests/typecheck/schemas/doc_comments/"*.capnp "$work/schemas/"
{
    printf '@0xc4f1d2e3a5b60782;\n'
    printf 'struct Hazard {\r\n  # Lines end in CRLF here,\r\n  # and here.\r\n'
    printf '  a @0 :Int32;  # A lone CR\rfn injected() {}\n'
    printf '  b @1 :Int32;  # Right-to-left \xe2\x80\xae override \xe2\x81\xa6 isolate \xe2\x81\xa9 end.\n'
    printf '  c @2 :Int32;  # Line\xe2\x80\xa8separator, next\xc2\x85line, escape \x1b[0m, bell \x07.\n'
    printf '}\n'
} >"$work/schemas/hazard.capnp"
# A file whose folder name holds a right-to-left override and an isolate:
# the `// source:` line of its module's header names it, escaped.
rtl=$(printf 'rtl\xe2\x80\xae\xe2\x81\xa6')
mkdir -p "$work/schemas/$rtl"
printf '@0xc4f1d2e3a5b60783;\nstruct Beside { a @0 :Int32; }\n' >"$work/schemas/$rtl/beside.capnp"

mapfile -t files < <(find "$work/schemas" -name '*.capnp' | LC_ALL=C sort)
if ! capnp compile -o- -I "$TC_REPO/schemas" --src-prefix="$work/schemas" "${files[@]}" >"$work/request.bin" \
        2>"$work/generate.log" ||
    ! "$plugin" --output "$work/generated" --doc-comments <"$work/request.bin" 2>>"$work/generate.log"; then
    cat "$work/generate.log" >&2
    tc_fail "generation failed"
fi
[[ ! -s "$work/generate.log" ]] || { cat "$work/generate.log" >&2; tc_fail "generation printed messages"; }
grep -q '^ *///' "$work/generated/hazard_capnp.rs" || tc_fail "no doc comments were written"
grep -qF '// source: rtl\u{202e}\u{2066}/beside.capnp' "$work/generated/$rtl/beside_capnp.rs" ||
    tc_fail "the source line does not name the file escaped"

mapfile -t generated < <(tc_generated_files "$work/generated")
tc_write_crate "$work/crate" "typecheck-doc-comments" "${generated[@]}"
tc_check_crate "$work/crate" || tc_fail "generated code with doc comments does not type-check"
RUSTDOCFLAGS="-D warnings" tc_cargo "$work/crate/doc.log" doc --manifest-path "$work/crate/Cargo.toml" --lib --no-deps ||
    tc_fail "cargo doc of generated code with doc comments failed or warned"

# The comments are in the pages, as text.
page="$CARGO_TARGET_DIR/doc/typecheck_doc_comments/documented_capnp/point/index.html"
[[ -f "$page" ]] || tc_fail "no page $page"
grep -q 'A point in the plane.' "$page" || tc_fail "the struct's comment is not in $page"
grep -q '&lt;script&gt;' "$CARGO_TARGET_DIR/doc/typecheck_doc_comments/documented_capnp/point/struct.Reader.html" ||
    tc_fail "the HTML in a comment is not shown as text"
echo "ok: ${#generated[@]} modules with doc comments type-check and document"
