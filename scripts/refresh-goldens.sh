#!/usr/bin/env bash
# Rewrites every kept expectation of generated text from the current
# generator: the golden files below tolvane/tests/goldens/ (the modules the
# runtime's tests compile among them) and the whole texts the unit tests
# expect, below tolvane/tests/expected/. Builds the plugin and the unit tests
# in build/ (or $BUILD_DIR), runs the unit tests with
# TOLVANE_REFRESH_GOLDENS=1, then prints the files that changed and their
# diff without the lines of word arrays (`::capnp::word(...)`). Read the
# result before committing it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${BUILD_DIR:-build}
[[ -f "$build/build.ninja" ]] || cmake -S . -B "$build" -G Ninja
cmake --build "$build" --target tolvane-plugin tolvane-tests
TOLVANE_REFRESH_GOLDENS=1 "$build/tolvane/tests/tolvane-tests" --gtest_brief=1 >"$build/refresh-goldens.log" 2>&1 || {
    cat "$build/refresh-goldens.log" >&2
    echo "refresh-goldens: the unit tests failed while refreshing (above)" >&2
    exit 1
}

kept=(tolvane/tests/goldens tolvane/tests/expected)
echo "== changed files"
git status --short -- "${kept[@]}"
git diff --stat -- "${kept[@]}" | tail -n 1
words=$(git diff -U0 -- "${kept[@]}" | grep -cE '^[-+] *::capnp::word\(' || true)
echo "== diff (${words} changed word-array lines left out)"
git diff -- "${kept[@]}" | grep -vE '^[-+ ] *::capnp::word\(' || true
