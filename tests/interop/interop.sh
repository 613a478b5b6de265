#!/usr/bin/env bash
# Interoperability with the reference C++ RPC (Debian's libcapnp-rpc):
#
# - the calculator of the C++ samples: the C++ client against the Rust
#   server (examples/calculator) and the Rust client against the C++
#   server, over TCP and over a Unix socket;
# - vesk-package's interfaces, one table of cases (src/cases.rs, and the
#   same cases in cpp/vesk-peer.c++): in one process, across a connection
#   within one process, the Rust client against the C++ server and the C++
#   client against the Rust server;
# - a short run of the hostile-peer mutations (src/bin/rpc-mutations.rs
#   over the sessions recorded from the C++ clients in sessions/).
#
# The Rust programs are one debug build (the calculator package and this
# crate in one target directory); the C++ programs are built by CMake.
#
# Usage: interop.sh --plugin GENERATOR --calculator-server PROGRAM
#            --calculator-client PROGRAM --vesk-peer PROGRAM --work DIR
# Needs CARGO_TARGET_DIR and cargo, or CARGO.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../typecheck/lib.sh"

plugin= cpp_server= cpp_client= cpp_vesk= work=
while (($#)); do
    case $1 in
        --plugin) plugin=$2; shift 2 ;;
        --calculator-server) cpp_server=$2; shift 2 ;;
        --calculator-client) cpp_client=$2; shift 2 ;;
        --vesk-peer) cpp_vesk=$2; shift 2 ;;
        --work) work=$2; shift 2 ;;
        *) tc_fail "unknown argument $1" ;;
    esac
done
[[ -n "$plugin" && -n "$cpp_server" && -n "$cpp_client" && -n "$cpp_vesk" && -n "$work" ]] ||
    tc_fail "--plugin, --calculator-server, --calculator-client, --vesk-peer and --work are required"
tc_setup_cargo
mkdir -p "$work"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The calculator's build script generates its module with this generator.
export TOLVANE_PLUGIN=$plugin
tc_cargo "$work/calculator-build.log" build --no-default-features --manifest-path "$TC_REPO/examples/calculator/Cargo.toml" ||
    tc_fail "the Rust calculator does not build"
tc_cargo "$work/interop-build.log" build --manifest-path "$here/Cargo.toml" || tc_fail "the interoperability programs do not build"
bin=$CARGO_TARGET_DIR/debug

# Unix socket paths must be short: they live in a folder of their own.
sockets=$(mktemp -d /tmp/interop.XXXXXX)
servers=()
cleanup() {
    for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$sockets"
}
trap cleanup EXIT

# start_server NAME ADDRESS PROGRAM ARGS...: starts a server that prints
# "Listening on port N..." or "Listening on Unix socket..."; sets $address
# to where a client connects.
start_server() {
    local name=$1 listen=$2
    shift 2
    local log=$work/$name.log
    "$@" "$listen" >"$log" 2>&1 &
    servers+=($!)
    local line=
    for _ in $(seq 100); do
        line=$(grep -m1 '^Listening on' "$log" || true)
        [[ -n "$line" ]] && break
        sleep 0.05
    done
    case $line in
        "Listening on port "*) address=127.0.0.1:$(sed 's/^Listening on port \([0-9]*\).*/\1/' <<<"$line") ;;
        "Listening on Unix socket"*) address=$listen ;;
        *) cat "$log" >&2; tc_fail "$name did not start listening" ;;
    esac
}

failures=0
# check NAME EXPECTED-OK-LINES COMMAND...: the command must exit 0 within
# 60 s and print as many lines ending in "PASS" or "... ok" as expected.
check() {
    local name=$1 expected=$2
    shift 2
    local log=$work/$name.log status=0
    timeout 60 "$@" >"$log" 2>&1 || status=$?
    local passed
    passed=$(grep -c -E 'PASS$|\.\.\. ok$' "$log" || true)
    if ((status != 0 || passed != expected)); then
        echo "FAIL: $name (exit $status, $passed of $expected checks passed):" >&2
        cat "$log" >&2
        failures=$((failures + 1))
    else
        echo "ok: $name ($passed checks)"
    fi
}

start_server rust-calculator-tcp 127.0.0.1 "$bin/calculator-server"
check "C++ calculator client, Rust server, TCP" 5 "$cpp_client" "$address"
start_server rust-calculator-unix "unix:$sockets/rust-calculator" "$bin/calculator-server"
check "C++ calculator client, Rust server, Unix socket" 5 "$cpp_client" "$address"
start_server cpp-calculator-tcp 127.0.0.1 "$cpp_server"
check "Rust calculator client, C++ server, TCP" 5 "$bin/calculator-client" "$address"
start_server cpp-calculator-unix "unix:$sockets/cpp-calculator" "$cpp_server"
check "Rust calculator client, C++ server, Unix socket" 5 "$bin/calculator-client" "$address"

cases=$(grep -c '^        ("' "$here/src/cases.rs")
check "vesk interfaces in one process" "$cases" "$bin/vesk-peer" local
check "vesk interfaces across a connection in one process" "$cases" "$bin/vesk-peer" pair
start_server cpp-vesk-tcp 127.0.0.1 "$cpp_vesk" serve
check "vesk interfaces, Rust client, C++ server, TCP" "$cases" "$bin/vesk-peer" client "$address"
start_server rust-vesk-unix "unix:$sockets/rust-vesk" "$bin/vesk-peer" serve
check "vesk interfaces, C++ client, Rust server, Unix socket" "$cases" "$cpp_vesk" client "$address"

# A hostile peer: the recorded sessions of the C++ clients, one message of
# each mutated; the full run is a million messages (see rpc-mutations).
check "hostile peer, 500 mutated messages" 1 "$bin/rpc-mutations" run "$here/sessions" 500

((failures == 0)) || tc_fail "$failures interoperability checks failed (logs in $work)"
echo "ok: every interoperability check passed"
