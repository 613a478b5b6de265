#!/usr/bin/env bash
# Sets the machine up, builds everything in build/ and runs every test that
# the build registers with CTest, then the unit and program tests once more
# under the sanitizers (build/sanitize).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# A Rust tool chain installed for this user only is found without help.
if [ -d "$HOME/.cargo/bin" ]; then
    export PATH="$HOME/.cargo/bin:$PATH"
fi

bash scripts/setup.sh --tests
jobs=$(nproc)

# The sanitized run: the same unit and program tests once more under
# AddressSanitizer and UndefinedBehaviorSanitizer (the cargo type-checks add
# nothing there, so only the test program and the programs it runs are
# built). clang 16 builds it: with the sanitizers on it compiles our sources
# in half the CPU time g++ takes (g++ builds the optimised tree, so both
# compilers' warnings are seen). It runs beside the optimised configure,
# build and tests, at a lower priority: it takes the core they leave idle
# (configure steps, links, a long test left running alone) without holding
# them up. Its output goes to build/sanitize.log and is printed once the
# optimised run has passed. Debug information is line tables only (-g1):
# reports keep their files and lines, and the build takes less time.
mkdir -p build
sanitize_log=build/sanitize.log
sanitized_run() {
    # A tree that another compiler configured is made afresh: with a new
    # compiler CMake drops the cache, and the options below with it.
    if [ -f build/sanitize/CMakeCache.txt ] &&
        ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++-16$' build/sanitize/CMakeCache.txt; then
        rm -rf build/sanitize
    fi
    cmake -S . -B build/sanitize -G Ninja -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
        -DTOLVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DTOLVANE_UNITY_BUILD=ON
    cmake --build build/sanitize --target tolvane-tests
    # clang 16's sanitizer runtime looks for llvm-symbolizer-16, which comes
    # with Debian's large llvm-16 package; any llvm-symbolizer gives the
    # reports their functions, files and lines.
    local symbolizer
    symbolizer=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)
    if [ -n "$symbolizer" ] && [ -z "${ASAN_SYMBOLIZER_PATH:-}" ]; then
        export ASAN_SYMBOLIZER_PATH=$symbolizer
    fi
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir build/sanitize --output-on-failure --parallel "$jobs" -LE typecheck
}
# In a session of its own, so that the whole run (cmake, ninja, the
# compilers, ctest and the tests) is one process group, stopped together if
# the optimised run fails.
export -f sanitized_run
export jobs
setsid nice -n 5 bash -euo pipefail -c sanitized_run >"$sanitize_log" 2>&1 </dev/null &
sanitize_pid=$!
stop_sanitized_run() {
    if kill -0 "$sanitize_pid" 2>/dev/null; then
        kill -- -"$sanitize_pid" 2>/dev/null || true
        wait "$sanitize_pid" 2>/dev/null || true
    fi
}
trap stop_sanitized_run EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Optimised without debug information, the library's sources in two unity
# batches: the Cap'n Proto headers are parsed a few times instead of once
# per source file.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANE_UNITY_BUILD=ON -DTOLVANE_TESTS=ON
cmake --build build
ctest --test-dir build --output-on-failure --parallel "$jobs"

echo "Waiting for the sanitized run (build/sanitize.log) ..."
status=0
wait "$sanitize_pid" || status=$?
trap - EXIT
cat "$sanitize_log"
if [ "$status" -ne 0 ]; then
    echo "test.sh: the sanitized run failed (exit status $status; its output above, in $sanitize_log)" >&2
    exit "$status"
fi
