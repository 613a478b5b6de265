#!/usr/bin/env python3
"""The RPC benchmark: tolvane-runtime's two-party RPC against Debian's
libcapnp-rpc, over a Unix socket on this machine.

The same programs in Rust (bench/rpc/rust, `cargo build --release`) and C++
(bench/rpc/cpp, `g++ -O2`) serve and call `Echo.echo` of bench/rpc/bench.capnp:

  calls    a client makes CALLS calls, one at a time and then 100 in flight,
           against a server of its own language; calls per second
  memory   IDLE connections are opened to a fresh server, each asks for
           the bootstrap capability and then waits; the server's resident
           memory grows by so much per idle connection

Round after round the two sides run back to back, their order alternating;
the report gives the medians, the Rust/C++ ratios (targets: calls per second
one at a time at least 0.5 of C++'s, memory per idle connection no more than
C++'s) and, for information, each client against the other's server.

Not a test: run it by hand (see the README).
"""
import argparse
import datetime
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent.parent
CALLS_TARGET = 0.5


def run_checked(argv, env=None, cwd=None):
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env, cwd=cwd)
    if result.returncode != 0:
        sys.exit(f"{' '.join(map(str, argv))} failed:\n{result.stdout}")
    return result.stdout


def build_plugin(build_dir: Path) -> Path:
    configure = ["cmake", "-S", str(REPO), "-B", str(build_dir), "-G", "Ninja",
                 "-DCMAKE_BUILD_TYPE=Release", "-DTOLVANE_TESTS=OFF", "-DTOLVANE_INSTALL=OFF"]
    print(f"building tolvane-plugin (Release) in {build_dir}", flush=True)
    run_checked(configure)
    run_checked(["cmake", "--build", str(build_dir), "--target", "tolvane-plugin"])
    return build_dir / "tolvane" / "tolvane-plugin"


def build_cpp(work: Path) -> Path:
    generated = work / "cpp"
    generated.mkdir(parents=True, exist_ok=True)
    run_checked(["capnp", "compile", f"-oc++:{generated}", "bench.capnp"], cwd=HERE)
    program = work / "rpc-bench-cpp"
    print(f"building {program} (g++ -O2)", flush=True)
    run_checked(["g++", "-O2", "-std=c++17", f"-I{generated}", str(HERE / "cpp" / "rpc_bench.c++"),
                 str(generated / "bench.capnp.c++"), "-lcapnp-rpc", "-lcapnp", "-lkj-async", "-lkj", "-o", str(program)])
    return program


def build_rust(work: Path, plugin: Path) -> Path:
    target = work / "cargo"
    env = dict(os.environ, TOLVANE_PLUGIN=str(plugin), CARGO_TARGET_DIR=str(target))
    print(f"building rpc-bench-rust (cargo build --release) in {target}", flush=True)
    run_checked(["cargo", "build", "--offline", "--quiet", "--release",
                 "--manifest-path", str(HERE / "rust" / "Cargo.toml")], env=env)
    return target / "release" / "rpc-bench-rust"


class Server:
    """A server process listening on a Unix socket of its own."""

    def __init__(self, program: Path, sockets: Path, name: str):
        self.path = sockets / name
        self.address = f"unix:{self.path}"
        self.process = subprocess.Popen([str(program), "serve", self.address], stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "listening":
            sys.exit(f"{program} did not start serving")

    def resident_kib(self) -> int:
        for line in Path(f"/proc/{self.process.pid}/status").read_text().splitlines():
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
        return 0

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.path.unlink(missing_ok=True)


def calls_per_second(client: Path, server: Server, calls: int, flight: int) -> int:
    out = run_checked([str(client), "client", server.address, str(calls), str(flight)])
    for line in out.splitlines():
        if line.startswith("calls_per_second "):
            return int(line.split()[1])
    sys.exit(f"{client} printed no figure:\n{out}")


# A Bootstrap message (question 0) in the standard framing: one segment of
# five words, the root Message (a data word holding the union's
# discriminant, bootstrap = 8, and a pointer) and its Bootstrap (a data word
# holding the question id, and a null pointer).
BOOTSTRAP = (b"\x00\x00\x00\x00\x05\x00\x00\x00"
             + (1 << 32 | 1 << 48).to_bytes(8, "little")
             + (8).to_bytes(8, "little")
             + (1 << 32 | 1 << 48).to_bytes(8, "little")
             + bytes(16))


def memory_per_connection(server: Server, idle: int) -> float:
    """KiB the server's resident memory grows by per idle connection."""
    time.sleep(0.2)
    before = server.resident_kib()
    connections = []
    for _ in range(idle):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.connect(str(server.path))
        s.sendall(BOOTSTRAP)
        connections.append(s)
    for s in connections:
        if not s.recv(4096):
            sys.exit("a server closed an idle connection")
    time.sleep(0.2)
    after = server.resident_kib()
    for s in connections:
        s.close()
    return (after - before) / idle


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=5, help="rounds of back-to-back runs (default 5)")
    parser.add_argument("--calls", type=int, default=20000, help="calls per measurement (default 20000)")
    parser.add_argument("--idle", type=int, default=500, help="idle connections for the memory figure (default 500)")
    parser.add_argument("--plugin", type=Path, help="use this tolvane-plugin instead of building one")
    parser.add_argument("--build-dir", type=Path, default=REPO / "build" / "bench",
                        help="where the plugin, the programs and the results go (default build/bench)")
    args = parser.parse_args()
    for program in ("capnp", "capnpc-c++", "g++", "cargo"):
        if not shutil.which(program):
            sys.exit(f"{program} not found: run bash scripts/setup.sh")
    build_dir = args.build_dir.resolve()
    plugin = args.plugin.resolve() if args.plugin else build_plugin(build_dir)
    if not os.access(plugin, os.X_OK):
        sys.exit(f"no plugin at {plugin}")
    work = build_dir / "rpc"
    programs = {"c++": build_cpp(work), "rust": build_rust(work, plugin)}

    load_before = os.getloadavg()
    started = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
    figures = {}  # (client, server, flight) -> [calls per second]
    memory = {"c++": [], "rust": []}
    with tempfile.TemporaryDirectory(prefix="rpc-bench.") as sockets:
        for round_index in range(args.rounds):
            order = ["c++", "rust"] if round_index % 2 == 0 else ["rust", "c++"]
            servers = {side: Server(programs[side], Path(sockets), side) for side in order}
            try:
                for flight in (1, 100):
                    for client in order:
                        for server in order:
                            figure = calls_per_second(programs[client], servers[server], args.calls, flight)
                            figures.setdefault((client, server, flight), []).append(figure)
            finally:
                for server in servers.values():
                    server.stop()
            # On fresh servers: memory freed by the calls would be used again
            # and hide what connections take.
            for side in order:
                server = Server(programs[side], Path(sockets), side)
                try:
                    memory[side].append(memory_per_connection(server, args.idle))
                finally:
                    server.stop()
            print(f"round {round_index + 1} of {args.rounds} done", flush=True)
    load_after = os.getloadavg()

    def median(client, server, flight):
        return statistics.median(figures[(client, server, flight)])

    commit = subprocess.run(["git", "-C", str(REPO), "rev-parse", "--short", "HEAD"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.strip()
    lines = ["# tolvane-runtime's RPC against libcapnp-rpc", "",
             f"{started}, commit {commit or '?'}, {args.rounds} round(s) of {args.calls} calls per figure over a Unix "
             f"socket; {os.cpu_count()} CPUs, load average {load_before[0]:.2f} before and {load_after[0]:.2f} after.",
             "", "| calls in flight | C++ client, C++ server | Rust client, Rust server | Rust/C++ | |",
             "|---:|---:|---:|---:|---|"]
    worst = float("inf")
    for flight in (1, 100):
        cpp, rust = median("c++", "c++", flight), median("rust", "rust", flight)
        ratio = rust / cpp
        mark = ("✓" if ratio >= CALLS_TARGET else "✗") if flight == 1 else ""
        if flight == 1:
            worst = ratio
        lines.append(f"| {flight} | {cpp:,.0f}/s | {rust:,.0f}/s | {ratio:.2f} | {mark} |")
    lines += ["", "Across languages (calls per second): ", "",
              "| calls in flight | Rust client, C++ server | C++ client, Rust server |", "|---:|---:|---:|"]
    for flight in (1, 100):
        lines.append(f"| {flight} | {median('rust', 'c++', flight):,.0f}/s | {median('c++', 'rust', flight):,.0f}/s |")
    cpp_kib, rust_kib = statistics.median(memory["c++"]), statistics.median(memory["rust"])
    lines += ["", "| server memory per idle connection | C++ | Rust | |", "|---|---:|---:|---|",
              f"| {args.idle} connections, each with its bootstrap | {cpp_kib:.1f} KiB | {rust_kib:.1f} KiB | "
              f"{'✓' if rust_kib <= cpp_kib else '✗'} |",
              "", f"One call at a time, Rust gives {worst:.2f} of C++'s calls per second (target at least {CALLS_TARGET})."]
    text = "\n".join(lines)
    print(text)
    out = build_dir / "rpc-results.md"
    out.write_text(text + "\n")
    print(f"written to {out}")


if __name__ == "__main__":
    main()
