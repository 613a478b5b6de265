#!/usr/bin/env bash
# Builds the fuzz target (clang 16, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz and runs it on requests:
#
#   bash scripts/fuzz.sh [RUNS] [SCHEMA_DIR...]
#
# RUNS is the number of executions (default 1000000; 0 runs without end).
# The seeds are the requests the schema compiler makes of every schema in
# the repository, of every schema under the extra SCHEMA_DIRs (also on the
# import path; for the capnproto sources pass their c++/src), each without
# its source information (tolvane-fuzz-seed), and the saved regression
# inputs in tolvane/tests/fuzz_inputs/. Inputs may be as long as the longest
# seed, so that every seed is mutated whole. The growing corpus stays in
# build/fuzz/corpus; a crashing input is written to build/fuzz/ as
# crash-«hash», a slow one as timeout-«hash». The runs go in a forked
# child, so that one slow input or one that runs out of memory is saved and
# the run goes on. Generation stays in memory: nothing is written to disk.
# The fuzzer runs under `nice`.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

runs=${1:-1000000}
shift || true

bash scripts/setup.sh --fuzz
CC=clang-16 CXX=clang++-16 cmake -S . -B build/fuzz -G Ninja -DTOLVANE_FUZZ=ON -DTOLVANE_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
nice cmake --build build/fuzz --target tolvane-fuzz tolvane-fuzz-seed

seeds=build/fuzz/seeds
corpus=build/fuzz/corpus
mkdir -p "$seeds" "$corpus"
# One request per schema file; a file the compiler refuses (a missing import)
# gives no seed.
schema_files() {
    { find . -name '*.capnp' -type f -not -path './build/*' -not -path '*/target/*'
      [ $# -gt 0 ] && find "$@" -name '*.capnp' -type f; } 2>/dev/null | sort -u
}
imports=()
for dir in "$@"; do imports+=(-I "$dir"); done
count=0
while IFS= read -r file; do
    name=$(printf '%s' "${file#./}" | tr '/ ' '__')
    if capnp compile --no-standard-import -I schemas -I /usr/include "${imports[@]}" -I "$(dirname "$file")" \
        -o- "$file" 2>/dev/null | build/fuzz/tolvane/fuzz/tolvane-fuzz-seed >"$seeds/$name.bin"; then
        count=$((count + 1))
    else
        rm -f "$seeds/$name.bin"
    fi
done < <(schema_files "$@")
if [ -d tolvane/tests/fuzz_inputs ]; then cp tolvane/tests/fuzz_inputs/* "$seeds/"; fi
longest=$(find "$seeds" -type f -printf '%s\n' | sort -n | tail -1)
echo "fuzz: $count requests compiled as seeds, the longest $longest bytes"

# clang 16's sanitizer runtime looks for llvm-symbolizer-16, which comes
# with Debian's large llvm-16 package; any llvm-symbolizer gives the reports
# their functions, files and lines.
symbolizer=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)
if [ -n "$symbolizer" ] && [ -z "${ASAN_SYMBOLIZER_PATH:-}" ]; then
    export ASAN_SYMBOLIZER_PATH=$symbolizer
fi

# Inputs up to TOLVANE_FUZZ_MAX_LEN bytes (default: the longest seed).
nice -n 19 build/fuzz/tolvane/fuzz/tolvane-fuzz -fork=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -rss_limit_mb=2048 -timeout=10 -runs="$runs" -max_len="${TOLVANE_FUZZ_MAX_LEN:-$longest}" \
    -print_final_stats=1 -artifact_prefix=build/fuzz/ "$corpus" "$seeds"
