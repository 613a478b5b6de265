# Shared steps of the type-check tests: generate modules with the plugin, put
# them in a scratch crate that depends on the runtime, cargo check it.
# Source this file; it expects bash with `set -euo pipefail`.

TC_REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
TC_RUNTIME="$TC_REPO/crates/tolvane-runtime"
TC_SKIP=77

tc_fail() {
    echo "FAIL: $*" >&2
    exit 1
}

tc_skip() {
    echo "SKIP: $*"
    exit "$TC_SKIP"
}

# Makes cargo usable: CARGO may name it (CMake passes the one it found), and
# its directory then goes first on PATH so that it finds its own rustc.
tc_setup_cargo() {
    if [[ -n "${CARGO:-}" ]]; then
        PATH="$(dirname "$CARGO"):$PATH"
    fi
    command -v cargo >/dev/null || tc_fail "cargo is not on PATH"
    : "${CARGO_TARGET_DIR:?CARGO_TARGET_DIR must name the cargo target directory}"
    export CARGO_TERM_COLOR=never
}

# tc_generate PLUGIN OUT_DIR LOG -- CAPNP_ARGUMENTS...
# Runs the schema compiler with the plugin writing into OUT_DIR (emptied
# first); the compiler's and the plugin's standard error go to LOG. Returns
# the compiler's exit status.
tc_generate() {
    local plugin=$1 out=$2 log=$3
    [[ ${4:-} == -- ]] || tc_fail "tc_generate: expected -- before the compiler's arguments"
    shift 4
    rm -rf "$out"
    mkdir -p "$out"
    capnp compile -o "$plugin:$out" "$@" 2>"$log"
}

# tc_module_name FILE: the Rust module name under which a generated file is
# included: its file name without ".rs", with anything that cannot be in an
# identifier replaced by "_".
tc_module_name() {
    local name
    name=$(basename "$1" .rs)
    echo "${name//[^A-Za-z0-9_]/_}"
}

# tc_write_crate CRATE_DIR NAME ENTRY...: a scratch library crate that
# depends on the runtime by path and declares one module per generated file.
# An ENTRY is FILE, declared at the crate root (generated code names its own
# module crate::«root»_capnp), or PARENT=FILE, declared under the module path
# PARENT (a::b), for files generated under a parent module.
tc_write_crate() {
    local dir=$1 name=$2
    shift 2
    mkdir -p "$dir"
    cat >"$dir/Cargo.toml" <<TOML
[package]
name = "$name"
version = "0.0.0"
edition = "2021"
publish = false

[lib]
path = "src/lib.rs"

[dependencies]
capnp = { package = "tolvane-runtime", path = "$TC_RUNTIME", default-features = false }

[workspace]
TOML
    local src="$dir/src.new" entry parent file module_file segment
    rm -rf "$src"
    mkdir -p "$src"
    echo "// Written by the type-check harness: one module per generated file." >"$src/lib.rs"
    for entry in "$@"; do
        parent= file=$entry
        if [[ $entry == *=* ]]; then
            parent=${entry%%=*} file=${entry#*=}
        fi
        # Walk down the parent path, declaring each module once in the file
        # of the module above it.
        module_file="$src/lib.rs"
        local path=$src
        for segment in ${parent//::/ }; do
            # Each module's file is named by a path attribute: rustc looks
            # for no file of a module named beyond ASCII, and the file of a
            # raw identifier's module is named without r#.
            # (relative to the folder of the file that declares it).
            local relative="$path/${segment#r#}.rs"
            relative=${relative#"$(dirname "$module_file")/"}
            grep -qxF "#[path = \"$relative\"] pub mod $segment;" "$module_file" ||
                echo "#[path = \"$relative\"] pub mod $segment;" >>"$module_file"
            module_file="$path/${segment#r#}.rs"
            path="$path/${segment#r#}"
            mkdir -p "$path"
            touch "$module_file"
        done
        # rustc refuses bidirectional formatting in a literal: such
        # characters of a path are written as escapes.
        file=$(printf '%s' "$file" | perl -CSD -pe \
            's/([\x{61C}\x{200E}\x{200F}\x{202A}-\x{202E}\x{2066}-\x{2069}])/sprintf("\\u{%x}", ord $1)/ge')
        echo "pub mod $(tc_module_name "$file") { include!(\"$file\"); }" >>"$module_file"
    done
    # Keep the sources untouched when nothing changed, so cargo can skip work.
    if diff -r "$src" "$dir/src" >/dev/null 2>&1; then
        rm -rf "$src"
    else
        rm -rf "$dir/src"
        mv "$src" "$dir/src"
    fi
}

# tc_cargo LOG CARGO_ARGUMENTS...: runs cargo offline with its output in LOG.
# On failure prints the start of the compiler's output and returns non-zero.
tc_cargo() {
    local log=$1
    shift
    if cargo "$@" --offline >"$log" 2>&1; then
        return 0
    fi
    local errors
    errors=$(grep -c '^error' "$log" || true)
    echo "cargo $* failed ($errors error lines); compiler output (first 300 lines, all of it in $log):" >&2
    head -n 300 "$log" >&2
    return 1
}

# tc_check_crate CRATE_DIR: cargo check of a scratch crate.
tc_check_crate() {
    local dir=$1
    tc_cargo "$dir/cargo.log" check --manifest-path "$dir/Cargo.toml" --lib
}

# tc_generated_files OUT_DIR: the generated module files below OUT_DIR, sorted.
tc_generated_files() {
    find "$1" -type f -name '*_capnp.rs' | LC_ALL=C sort
}
