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
cmake -S . -B build -G Ninja
cmake --build build
ctest --test-dir build --output-on-failure
