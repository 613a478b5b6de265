#!/usr/bin/env python3
"""The runtime benchmark: tolvane-runtime against Debian's libcapnp.

The same three workloads on the benchmark schemas in bench/runtime/schemas
(carsales, catrank, eval), in Rust (tolvane's generated modules over
tolvane-runtime, `cargo build --release`) and in C++ (capnpc-c++'s code over
libcapnp, `g++ -O2`), each in three phases:

  write     build MESSAGES messages from a seeded generator and serialize
            them, one after the other, into one buffer
  read      read them back from that buffer as a stream and walk every value
  readonly  read the largest of them in place, REPEATS times

Both programs draw the same data in the same order. Every run checks that
both sides wrote the same bytes (count and hash) and computed the same
results. Round after round the two programs run back to back, their order
alternating; the report gives each phase's median CPU time, the Rust/C++
ratio (target: at most 1.25) and each program's peak resident memory (target:
Rust no higher than C++).

Not a test: run it by hand (see the README). `--check` makes one short run
that only checks that both sides agree.
"""
import argparse
import datetime
import os
import shutil
import statistics
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent.parent
SCHEMAS = ["carsales", "catrank", "eval"]
PHASES = ["write", "read", "readonly"]
# Messages written and read, and reads of the largest one, per workload: each
# phase takes a few tenths of a second of the C++ program's time.
COUNTS = {"carsales": (2000, 10000), "catrank": (2000, 10000), "eval": (50000, 300000)}
CHECK_COUNTS = {"carsales": (20, 20), "catrank": (20, 20), "eval": (200, 200)}
RATIO_TARGET = 1.25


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
    schemas = [f"{name}.capnp" for name in SCHEMAS]
    run_checked(["capnp", "compile", f"-oc++:{generated}", *schemas], cwd=HERE / "schemas")
    program = work / "runtime-bench-cpp"
    print(f"building {program} (g++ -O2)", flush=True)
    run_checked(["g++", "-O2", "-std=c++20", f"-I{generated}", str(HERE / "cpp" / "runtime_bench.c++"),
                 *[str(generated / f"{s}.c++") for s in schemas], "-lcapnp", "-lkj", "-o", str(program)])
    return program


def build_rust(work: Path, plugin: Path, release: bool) -> Path:
    target = work / "cargo"
    env = dict(os.environ, TOLVANE_PLUGIN=str(plugin), CARGO_TARGET_DIR=str(target))
    profile = ["--release"] if release else []
    print(f"building runtime-bench-rust (cargo build {' '.join(profile) or '(debug)'}) in {target}", flush=True)
    run_checked(["cargo", "build", "--offline", "--quiet", *profile,
                 "--manifest-path", str(HERE / "rust" / "Cargo.toml")], env=env)
    return target / ("release" if release else "debug") / "runtime-bench-rust"


def measure(program: Path, schema: str, counts, seed: int) -> dict:
    messages, repeats = counts
    out = run_checked([str(program), schema, str(messages), str(repeats), str(seed)])
    values = {}
    for line in out.splitlines():
        key, _, value = line.partition(" ")
        values[key] = value
    return values


def agreement(cpp: dict, rust: dict) -> list:
    """What the two sides disagree on (empty when they agree)."""
    keys = ["bytes", "hash", "result_write", "result_read", "result_readonly"]
    return [f"{key}: C++ {cpp.get(key)}, Rust {rust.get(key)}" for key in keys if cpp.get(key) != rust.get(key)]


def ms(ns) -> str:
    return f"{ns / 1e6:.1f}"


def report(results, header) -> str:
    lines = header + ["", "| schema | phase | C++ ms | Rust ms | Rust/C++ | |",
                      "|---|---|---:|---:|---:|---|"]
    worst = 0.0
    for schema, runs in results.items():
        for phase in PHASES:
            cpp = statistics.median(int(r[f"{phase}_cpu_ns"]) for r in runs["c++"])
            rust = statistics.median(int(r[f"{phase}_cpu_ns"]) for r in runs["rust"])
            ratio = rust / cpp if cpp else float("inf")
            worst = max(worst, ratio)
            mark = "✓" if ratio <= RATIO_TARGET else "✗"
            lines.append(f"| {schema} | {phase} | {ms(cpp)} | {ms(rust)} | {ratio:.2f} | {mark} |")
    lines += ["", "| schema | C++ peak MiB | Rust peak MiB | |", "|---|---:|---:|---|"]
    for schema, runs in results.items():
        cpp = max(int(r["peak_kib"]) for r in runs["c++"])
        rust = max(int(r["peak_kib"]) for r in runs["rust"])
        lines.append(f"| {schema} | {cpp / 1024:.1f} | {rust / 1024:.1f} | {'✓' if rust <= cpp else '✗'} |")
    lines += ["", f"Worst ratio {worst:.2f} (target {RATIO_TARGET}); times are medians of the CPU time of each phase."]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=5, help="rounds of back-to-back runs (default 5)")
    parser.add_argument("--scale", type=float, default=1.0, help="multiply every message and repeat count by this")
    parser.add_argument("--only", action="append", choices=SCHEMAS, help="run only this workload (repeatable)")
    parser.add_argument("--seed", type=int, default=1, help="the generator's seed (default 1)")
    parser.add_argument("--plugin", type=Path, help="use this tolvane-plugin instead of building one")
    parser.add_argument("--build-dir", type=Path, default=REPO / "build" / "bench",
                        help="where the plugin, the programs and the results go (default build/bench)")
    parser.add_argument("--check", action="store_true",
                        help="one short run (debug Rust build) that only checks that both sides agree")
    args = parser.parse_args()
    for program in ("capnp", "capnpc-c++", "g++", "cargo"):
        if not shutil.which(program):
            sys.exit(f"{program} not found: run bash scripts/setup.sh")
    build_dir = args.build_dir.resolve()
    plugin = args.plugin.resolve() if args.plugin else build_plugin(build_dir)
    if not os.access(plugin, os.X_OK):
        sys.exit(f"no plugin at {plugin}")
    work = build_dir / "runtime"
    programs = {"c++": build_cpp(work), "rust": build_rust(work, plugin, release=not args.check)}
    schemas = args.only or SCHEMAS

    if args.check:
        failures = []
        for schema in schemas:
            found = {side: measure(program, schema, CHECK_COUNTS[schema], args.seed) for side, program in programs.items()}
            problems = agreement(found["c++"], found["rust"])
            print(f"{schema}: {'both sides agree' if not problems else 'DISAGREE: ' + '; '.join(problems)}")
            failures += problems
        sys.exit(1 if failures else 0)

    counts = {s: tuple(max(1, int(n * args.scale)) for n in COUNTS[s]) for s in schemas}
    load_before = os.getloadavg()
    started = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
    results = {s: {"c++": [], "rust": []} for s in schemas}
    for round_index in range(args.rounds):
        order = ["c++", "rust"] if round_index % 2 == 0 else ["rust", "c++"]
        for schema in schemas:
            found = {}
            for side in order:
                found[side] = measure(programs[side], schema, counts[schema], args.seed)
                results[schema][side].append(found[side])
            problems = agreement(found["c++"], found["rust"])
            if problems:
                sys.exit(f"{schema}: the two sides disagree: " + "; ".join(problems))
        print(f"round {round_index + 1} of {args.rounds} done", flush=True)
    load_after = os.getloadavg()
    commit = subprocess.run(["git", "-C", str(REPO), "rev-parse", "--short", "HEAD"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.strip()
    sizes = ", ".join(f"{s} {m} messages and {r} reads" for s, (m, r) in counts.items())
    header = ["# tolvane-runtime against libcapnp", "",
              f"{started}, commit {commit or '?'}, {args.rounds} round(s), {sizes}; both sides wrote the same bytes "
              f"and computed the same results in every run; {os.cpu_count()} CPUs, load average "
              f"{load_before[0]:.2f} before and {load_after[0]:.2f} after."]
    text = report(results, header)
    print(text)
    out = build_dir / "runtime-results.md"
    out.write_text(text + "\n")
    print(f"written to {out}")


if __name__ == "__main__":
    main()
