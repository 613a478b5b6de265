#!/usr/bin/env bash
# Sets the machine up, builds everything in build/ and runs every test that
# the build registers with CTest.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# A Rust tool chain installed for this user only is found without help.
if [ -d "$HOME/.cargo/bin" ]; then
    export PATH="$HOME/.cargo/bin:$PATH"
fi

bash scripts/setup.sh
jobs=$(nproc)
# Optimised without debug information, the library's sources in two unity
# batches: the Cap'n Proto headers are parsed a few times instead of once
# per source file.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANE_UNITY_BUILD=ON -DTOLVANE_TESTS=ON
cmake --build build
ctest --test-dir build --output-on-failure --parallel "$jobs"

# The same unit and program tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer (the cargo type-checks add nothing there, so
# only the test program and the programs it runs are built).
cmake -S . -B build/sanitize -G Ninja -DTOLVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_UNITY_BUILD=ON
cmake --build build/sanitize --target tolvane-tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/sanitize --output-on-failure --parallel "$jobs" -LE typecheck
