#!/usr/bin/env bash
# Makes a Debian machine ready to build tolvane and vesk-package: installs the
# Debian packages that are missing (a machine that has them all needs no
# network) and checks that the Rust tool chain is there and recent enough.
set -euo pipefail

packages=(capnproto libcapnp-dev libicu-dev cmake ninja-build g++ libgtest-dev)
# With --fuzz also what the fuzz target needs, and with --tests what the
# sanitized run of scripts/test.sh needs: clang 16 and its sanitizer and
# libFuzzer runtimes (clang 14 cannot compile the <expected> of libstdc++ 12).
if [ "${1:-}" = --fuzz ] || [ "${1:-}" = --tests ]; then
    packages+=(clang-16 libclang-rt-16-dev)
fi
# With --bench also what bench/side_by_side.py runs: GNU time for peak memory.
if [ "${1:-}" = --bench ]; then
    packages+=(time python3)
fi
# Generated code uses generic associated types (Rust 1.65) and server traits
# whose methods return impl Future (1.75); the runtime uses div_ceil (1.73).
rust_minimum_major=1
rust_minimum_minor=75

installed() {
    [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "setup: this script installs Debian packages; dpkg-query is missing, so install by hand: ${packages[*]}" >&2
    exit 1
fi

missing=()
for package in "${packages[@]}"; do
    installed "$package" || missing+=("$package")
done

if [ "${#missing[@]}" -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            as_root=(sudo)
        else
            echo "setup: missing packages ${missing[*]}, and installing them needs root (no sudo found)" >&2
            exit 1
        fi
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${as_root[@]}" apt-get update
    "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
    for package in "${missing[@]}"; do
        if ! installed "$package"; then
            echo "setup: package $package is still not installed" >&2
            exit 1
        fi
    done
fi

problems=()
for tool in cargo rustc; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        if [ -x "$HOME/.cargo/bin/$tool" ]; then
            problems+=("$tool is in $HOME/.cargo/bin but not on PATH: export PATH=\"\$HOME/.cargo/bin:\$PATH\"")
        else
            problems+=("$tool is not installed: install Rust ${rust_minimum_major}.${rust_minimum_minor} or later (cargo and rustc)")
        fi
    fi
done
if command -v rustc >/dev/null 2>&1; then
    version=$(rustc --version | awk '{print $2}')
    major=${version%%.*}
    rest=${version#*.}
    minor=${rest%%.*}
    if ! [[ "$major" =~ ^[0-9]+$ && "$minor" =~ ^[0-9]+$ ]]; then
        problems+=("cannot read the rustc version from: $(rustc --version)")
    elif [ "$major" -lt "$rust_minimum_major" ] ||
         { [ "$major" -eq "$rust_minimum_major" ] && [ "$minor" -lt "$rust_minimum_minor" ]; }; then
        problems+=("rustc $version is too old: generated code needs ${rust_minimum_major}.${rust_minimum_minor} or later")
    fi
fi
if [ "${#problems[@]}" -gt 0 ]; then
    for problem in "${problems[@]}"; do echo "setup: $problem" >&2; done
    exit 1
fi

echo "setup: ready ($(capnp --version), $(rustc --version))"
