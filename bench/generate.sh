#!/usr/bin/env bash
# Measures the generator on large inputs: wall time and peak memory of one
# plugin run per input. Not a test: run it by hand after a change that may
# cost speed or memory, and compare with the figures of the previous run.
#
# Usage: bench/generate.sh [PLUGIN]   (default: build/tolvane/tolvane-plugin)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
plugin=$(realpath "${1:-build/tolvane/tolvane-plugin}")
[[ -x $plugin ]] || { echo "no plugin at $plugin: build first (bash scripts/test.sh)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Inputs: a generated schema of COUNT structs, the two schemas of vesk-package,
# and the corpus schemas that generate (when the corpus is beside the repository).
bash tests/typecheck/large_schema.sh "$work/large.capnp" 1200
capnp compile --no-standard-import -I schemas -o- --src-prefix="$work" "$work/large.capnp" >"$work/large.req"
capnp compile -o- --src-prefix=schemas schemas/application.capnp schemas/profile.capnp >"$work/vesk.req"
inputs=(large vesk)
corpus=../shared/corpus/capnproto
if [[ -d $corpus ]]; then
    (cd "$corpus" && capnp compile --no-standard-import -I c++/src --src-prefix=c++/src -o- \
        c++/src/capnp/schema.capnp c++/src/capnp/rpc.capnp c++/src/capnp/compat/json.capnp \
        c++/src/capnp/compat/byte-stream.capnp c++/src/capnp/compat/http-over-capnp.capnp \
        c++/src/capnp/compiler/grammar.capnp) >"$work/corpus.req"
    inputs+=(corpus)
fi

printf '%-8s %10s %10s %12s %12s\n' input request output seconds peak_kib
for input in "${inputs[@]}"; do
    out="$work/out-$input"
    mkdir -p "$out"
    /usr/bin/time -f '%e %M' -o "$work/time" "$plugin" --output "$out" <"$work/$input.req"
    read -r seconds peak <"$work/time"
    printf '%-8s %10s %10s %12s %12s\n' "$input" "$(stat -c %s "$work/$input.req")" \
        "$(du -cb "$out" | tail -1 | cut -f1)" "$seconds" "$peak"
done
