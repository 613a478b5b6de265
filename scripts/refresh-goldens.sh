#!/usr/bin/env bash
# Rewrites the golden files below tolvane/tests/goldens/ from the current
# generator: builds the plugin and the unit tests in build/ (or $BUILD_DIR)
# and runs the golden test with TOLVANE_REFRESH_GOLDENS=1. Read the result
# with `git diff tolvane/tests/goldens/` before committing it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${BUILD_DIR:-build}
[[ -f "$build/build.ninja" ]] || cmake -S . -B "$build" -G Ninja
cmake --build "$build" --target tolvane-tests
TOLVANE_REFRESH_GOLDENS=1 "$build/tolvane/tests/tolvane-tests" --gtest_filter='Goldens.*'
git status --short -- tolvane/tests/goldens/
