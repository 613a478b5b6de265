#!/usr/bin/env python3
"""Side-by-side benchmark of tolvane-plugin against the programs around it.

For every input (synthetic schemas of several sizes, the vesk-package schemas,
Debian's system schemas, the shared corpus when present) the request is
compiled and saved once. Then, round after round, alternating per input:

  ours, fresh    tolvane-plugin --output DIR < request, DIR empty
  ours, rerun    the same again over its own unchanged output
  capnpc-c++     Debian's C++ generator on the same request, in an empty directory
  capnp compile  `capnp compile -o-` of the schemas alone (output discarded)
  cp -r          copying our output tree, tmpfs to tmpfs

All files live on /dev/shm, so every writer writes to memory-backed storage.
It prints and writes (markdown, into the build directory) a summary table and
one table per input: medians, ratios, cost per node, output bytes, peak RSS.
A run that fails is shown with its message; the benchmark goes on.

Not a test: run it by hand (see the README) and compare with earlier figures.
"""
import argparse
import datetime
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent
sys.dont_write_bytecode = True
sys.path.insert(0, str(HERE))
import count_nodes  # noqa: E402
import synthetic_schema  # noqa: E402

CXX_GENERATOR = "/usr/bin/capnpc-c++"
GNU_TIME = "/usr/bin/time"
SYSTEM_SCHEMAS = Path("/usr/include/capnp")
TOOLS = ["fresh", "rerun", "c++", "compile", "cp"]
LABELS = {
    "fresh": "ours, fresh",
    "rerun": "ours, rerun (unchanged)",
    "c++": "capnpc-c++",
    "compile": "capnp compile -o-",
    "cp": "cp -r of our output",
}
MIB = 1024 * 1024


@dataclass
class Input:
    name: str
    compile_argv: list
    cwd: Path
    shown: str = ""
    request: Path = None
    nodes: int = 0
    files: int = 0
    error: str = ""


@dataclass
class Runs:
    seconds: list = field(default_factory=list)
    peak_kib: list = field(default_factory=list)
    output_bytes: int = 0
    output_files: int = 0
    failure: str = ""


@dataclass
class Outcome:
    seconds: float
    peak_kib: int
    returncode: int
    message: str


def run(argv, cwd, stdin_path=None, stdout_path=os.devnull, timeout=900) -> Outcome:
    """Runs argv under GNU time (for the peak RSS), timing it from fork to exit."""
    with tempfile.NamedTemporaryFile() as peak, tempfile.TemporaryFile() as err, \
            open(stdin_path or os.devnull, "rb") as stdin, open(stdout_path, "wb") as stdout:
        start = time.perf_counter()
        process = subprocess.Popen([GNU_TIME, "-f", "%M", "-o", peak.name] + list(argv), cwd=cwd,
                                   stdin=stdin, stdout=stdout, stderr=err)
        # A blocking wait: Popen.wait(timeout) polls with growing sleeps, which
        # rounded short runs up to about 8, 16 or 32 ms.
        timer = threading.Timer(timeout, process.kill)
        timer.start()
        try:
            _, status = os.waitpid(process.pid, 0)
            elapsed = time.perf_counter() - start
        finally:
            timer.cancel()
        process.returncode = os.waitstatus_to_exitcode(status)
        if process.returncode == -signal.SIGKILL and elapsed >= timeout:
            return Outcome(elapsed, 0, -9, f"timed out after {timeout} s")
        reported = [line for line in Path(peak.name).read_text().splitlines() if line.strip()]
        peak_kib = int(reported[-1]) if reported and reported[-1].isdigit() else 0
        err.seek(0)
        text = err.read().decode("utf-8", "replace").strip()
    message = ""
    if process.returncode != 0:
        lines = [line for line in text.splitlines() if line.strip()]
        message = (lines[-1] if lines else f"exit status {process.returncode}")[:200]
    return Outcome(elapsed, peak_kib, process.returncode, message)


def tree_size(path: Path):
    total = files = 0
    for root, _, names in os.walk(path):
        for name in names:
            total += os.lstat(os.path.join(root, name)).st_size
            files += 1
    return total, files


def fresh_dir(base: Path, name: str) -> Path:
    path = base / name
    if path.exists():
        shutil.rmtree(path)
    path.mkdir(parents=True)
    return path


def build_plugin(build_dir: Path) -> Path:
    configure = ["cmake", "-S", str(REPO), "-B", str(build_dir), "-G", "Ninja",
                 "-DCMAKE_BUILD_TYPE=Release", "-DTOLVANE_TESTS=OFF", "-DTOLVANE_INSTALL=OFF"]
    if shutil.which("ccache"):
        configure.append("-DCMAKE_CXX_COMPILER_LAUNCHER=ccache")
    print(f"building tolvane-plugin (Release) in {build_dir}", flush=True)
    for argv in (configure, ["cmake", "--build", str(build_dir), "--target", "tolvane-plugin"]):
        result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if result.returncode != 0:
            sys.exit(f"{' '.join(argv)} failed:\n{result.stdout}")
    return build_dir / "tolvane" / "tolvane-plugin"


def make_inputs(work: Path, sizes, corpus: Path, only):
    inputs = []
    synthetic = work / "synthetic"
    synthetic.mkdir()
    for size in sizes:
        schema = synthetic / f"synthetic_{size}.capnp"
        schema.write_text(synthetic_schema.schema(size))
        inputs.append(Input(f"synthetic {size}", ["capnp", "compile", "-o-", f"--src-prefix={synthetic}", str(schema)],
                            REPO, f"capnp compile -o- synthetic_{size}.capnp (python3 bench/synthetic_schema.py F {size})"))
    inputs.append(Input("vesk-package", ["capnp", "compile", "-o-", "-I", "schemas", "--src-prefix=schemas",
                                         "schemas/application.capnp", "schemas/profile.capnp"], REPO))
    system = sorted(str(p) for p in SYSTEM_SCHEMAS.rglob("*.capnp"))
    if system:
        inputs.append(Input(f"Debian system schemas ({len(system)})",
                            ["capnp", "compile", "-o-", f"--src-prefix={SYSTEM_SCHEMAS.parent}"] + system, REPO,
                            f"capnp compile -o- --src-prefix={SYSTEM_SCHEMAS.parent} (every .capnp below {SYSTEM_SCHEMAS})"))
    else:
        print(f"no schemas in {SYSTEM_SCHEMAS}: skipping Debian's system schemas", flush=True)
    root = corpus / "capnproto"
    if root.is_dir():
        found = sorted(str(p.relative_to(root)) for p in (root / "c++/src/capnp").rglob("*.capnp"))
        tests = [f for f in found if "test" in Path(f).name]
        plain = [f for f in found if f not in tests]
        flags = ["capnp", "compile", "--no-standard-import", "-I", "c++/src", "--src-prefix=c++/src", "-o-"]
        shown = f"cd {root}; {' '.join(flags)} "
        inputs.append(Input(f"corpus, no test files ({len(plain)})", flags + plain, root,
                            shown + "(every file below c++/src/capnp without 'test' in its name)"))
        inputs.append(Input(f"corpus, all files ({len(found)})", flags + found, root,
                            shown + "(every file below c++/src/capnp)"))
    else:
        print(f"no corpus at {corpus}: skipping it", flush=True)
    if only:
        inputs = [item for item in inputs if any(text in item.name for text in only)]
    requests = work / "requests"
    requests.mkdir()
    for number, item in enumerate(inputs):
        item.request = requests / f"{number}.req"
        outcome = run(item.compile_argv, item.cwd, stdout_path=item.request)
        if outcome.returncode != 0:
            item.error = f"capnp compile failed: {outcome.message}"
            continue
        item.nodes, item.files = count_nodes.count(str(item.request))
    return inputs


def measure(inputs, plugin: Path, rounds: int, work: Path, timeout: int):
    results = {item.name: {tool: Runs() for tool in TOOLS} for item in inputs}
    scratch = work / "scratch"
    for number in range(rounds):
        print(f"round {number + 1} of {rounds}", flush=True)
        for item in inputs:
            if item.error:
                continue
            runs = results[item.name]
            ours = fresh_dir(scratch, "ours")
            fresh = run([str(plugin), "--output", str(ours)], scratch, stdin_path=item.request, timeout=timeout)
            record(runs["fresh"], fresh, ours)
            if fresh.returncode == 0:
                rerun = run([str(plugin), "--output", str(ours)], scratch, stdin_path=item.request, timeout=timeout)
                record(runs["rerun"], rerun, ours)
                copy = scratch / "copy"
                if copy.exists():
                    shutil.rmtree(copy)
                record(runs["cp"], run(["cp", "-r", str(ours), str(copy)], scratch, timeout=timeout), copy)
                shutil.rmtree(copy)
            else:
                for tool in ("rerun", "cp"):
                    runs[tool].failure = runs[tool].failure or "not run: the fresh run failed"
            shutil.rmtree(ours)
            cxx = fresh_dir(scratch, "cxx")
            record(runs["c++"], run([CXX_GENERATOR], cxx, stdin_path=item.request, timeout=timeout), cxx)
            shutil.rmtree(cxx)
            record(runs["compile"], run(item.compile_argv, item.cwd, timeout=timeout), None)
    return results


def record(runs: Runs, outcome: Outcome, output):
    if outcome.returncode != 0:
        runs.failure = outcome.message
        return
    runs.seconds.append(outcome.seconds)
    runs.peak_kib.append(outcome.peak_kib)
    if output is not None:
        runs.output_bytes, runs.output_files = tree_size(output)


def median_ms(runs: Runs):
    return statistics.median(runs.seconds) * 1000 if runs.seconds and not runs.failure else None


def ms(value):
    return "—" if value is None else (f"{value:,.1f}" if value < 1000 else f"{value:,.0f}")


def ratio(a, b):
    return None if a is None or b is None or b == 0 else a / b


def rtext(value, limit=None):
    if value is None:
        return "—"
    text = f"{value:.2f}"
    if limit is not None:
        text += " ✓" if value <= limit else " ✗"
    return text


def mib(kib_list):
    return f"{max(kib_list) / 1024:,.1f}" if kib_list else "—"


def report(inputs, results, header) -> str:
    lines = header + [""]
    lines += ["## Summary", "",
              "Medians in ms; ✓/✗ against the targets: ours ≤ 0.5× compile; ≤ 0.1× capnpc-c++ on synthetic "
              "schemas of 1,000 structs and more, ≤ 0.25× elsewhere; ≤ 2× cp; peak RSS ≤ 2× request + 64 MiB; "
              "rerun no slower than fresh.", "",
              "| input | nodes | ours fresh | ours rerun | c++ | compile | cp | fresh/compile | fresh/c++ | "
              "fresh/cp | rerun/fresh | ms/node | RSS fresh MiB | RSS rerun MiB | RSS limit MiB | output MB |",
              "|" + "---|" * 16]
    failures = []
    for item in inputs:
        if item.error:
            lines.append(f"| {item.name} | — | {item.error} |" + " |" * 13)
            continue
        runs = results[item.name]
        m = {tool: median_ms(runs[tool]) for tool in TOOLS}
        synthetic_size = int(item.name.split()[1]) if item.name.startswith("synthetic") else 0
        cxx_limit = 0.1 if synthetic_size >= 1000 else 0.25
        limit_kib = (2 * item.request.stat().st_size + 64 * MIB) / 1024
        rss = []
        for tool in ("fresh", "rerun"):
            peaks = runs[tool].peak_kib
            rss.append("—" if not peaks else f"{max(peaks) / 1024:,.1f}" + (" ✓" if max(peaks) <= limit_kib else " ✗"))
        cells = [item.name, f"{item.nodes:,}"]
        cells += [ms(m[t]) if not runs[t].failure else "**failed**" for t in TOOLS]
        cells += [rtext(ratio(m["fresh"], m["compile"]), 0.5), rtext(ratio(m["fresh"], m["c++"]), cxx_limit),
                  rtext(ratio(m["fresh"], m["cp"]), 2.0), rtext(ratio(m["rerun"], m["fresh"]), 1.0),
                  f"{m['fresh'] / item.nodes:.4f}" if m["fresh"] is not None and item.nodes else "—",
                  rss[0], rss[1], f"{limit_kib / 1024:,.1f}",
                  f"{runs['fresh'].output_bytes / 1e6:,.1f}" if runs["fresh"].seconds else "—"]
        lines.append("| " + " | ".join(cells) + " |")
        for tool in TOOLS:
            if runs[tool].failure:
                failures.append(f"- {item.name}, {LABELS[tool]}: `{runs[tool].failure}`")
    per_node = [(item.name, median_ms(results[item.name]["fresh"]) / item.nodes) for item in inputs
                if item.name.startswith("synthetic") and not item.error and median_ms(results[item.name]["fresh"])]
    if len(per_node) > 1:
        middle = statistics.median(cost for _, cost in per_node)
        spread = max(abs(cost / middle - 1) for _, cost in per_node)
        verdict = "✓" if spread <= 0.2 else "✗"
        lines += ["", f"Cost per node on the synthetic schemas: " + ", ".join(f"{n}: {c:.4f} ms" for n, c in per_node)
                  + f"; largest departure from their median {spread * 100:.0f}% (target ±20%) {verdict}"]
    if failures:
        lines += ["", "Failures:", ""] + failures
    for item in inputs:
        if item.error:
            continue
        runs = results[item.name]
        fresh = median_ms(runs["fresh"])
        rerun = median_ms(runs["rerun"])
        lines += ["", f"## {item.name}", "",
                  f"{item.nodes:,} nodes, {item.files} requested file(s), request {item.request.stat().st_size:,} bytes; "
                  f"`{item.shown or ' '.join(item.compile_argv)}`", "",
                  "| run | median ms | min ms | runs | ms/node | peak RSS MiB | output bytes | files | "
                  "ours fresh ÷ this | ours rerun ÷ this |",
                  "|" + "---|" * 10]
        for tool in TOOLS:
            r = runs[tool]
            if r.failure:
                lines.append(f"| {LABELS[tool]} | failed: `{r.failure}` |" + " |" * 8)
                continue
            med = median_ms(r)
            has_output = tool in ("fresh", "rerun", "c++", "cp")
            lines.append("| " + " | ".join([
                LABELS[tool], ms(med), ms(min(r.seconds) * 1000) if r.seconds else "—", str(len(r.seconds)),
                f"{med / item.nodes:.4f}" if med is not None and item.nodes else "—", mib(r.peak_kib),
                f"{r.output_bytes:,}" if has_output and r.seconds else "—",
                str(r.output_files) if has_output and r.seconds else "—",
                rtext(ratio(fresh, med)), rtext(ratio(rerun, med))]) + " |")
    return "\n".join(lines) + "\n"


def default_corpus() -> Path:
    """../shared/corpus beside this checkout, or beside the main checkout when this one is a worktree."""
    beside = REPO.parent / "shared" / "corpus"
    if beside.is_dir():
        return beside
    common = subprocess.run(["git", "-C", str(REPO), "rev-parse", "--path-format=absolute", "--git-common-dir"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.strip()
    if common:
        main_checkout = Path(common).parent
        if (main_checkout.parent / "shared" / "corpus").is_dir():
            return main_checkout.parent / "shared" / "corpus"
    return beside


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=3, help="rounds of alternating runs (default 3)")
    parser.add_argument("--sizes", default="100,1000,5000",
                        help="struct counts of the synthetic schemas, comma-separated (default 100,1000,5000)")
    parser.add_argument("--plugin", type=Path, help="use this tolvane-plugin instead of building one")
    parser.add_argument("--build-dir", type=Path, default=REPO / "build" / "bench",
                        help="Release build directory, also where the results go (default build/bench)")
    parser.add_argument("--corpus", type=Path, default=default_corpus(),
                        help="the shared schema corpus (default ../shared/corpus, beside the main checkout)")
    parser.add_argument("--only", action="append", default=[],
                        help="measure only inputs whose name contains this text (repeatable)")
    parser.add_argument("--timeout", type=int, default=900, help="seconds before one run counts as failed")
    args = parser.parse_args()
    sizes = [int(s) for s in args.sizes.split(",") if s.strip()]
    for program in ("capnp", CXX_GENERATOR, GNU_TIME, "cp"):
        if not shutil.which(program):
            sys.exit(f"{program} not found: run bash scripts/setup.sh --bench")
    build_dir = args.build_dir.resolve()
    plugin = args.plugin.resolve() if args.plugin else build_plugin(build_dir)
    if not os.access(plugin, os.X_OK):
        sys.exit(f"no plugin at {plugin}")
    build_dir.mkdir(parents=True, exist_ok=True)
    shm = Path("/dev/shm")
    work = Path(tempfile.mkdtemp(prefix="tolvane-bench-", dir=shm if shm.is_dir() else None))
    try:
        load_before = os.getloadavg()
        started = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
        inputs = make_inputs(work, sizes, args.corpus, args.only)
        results = measure(inputs, plugin, args.rounds, work, args.timeout)
        load_after = os.getloadavg()
        commit = subprocess.run(["git", "-C", str(REPO), "rev-parse", "--short", "HEAD"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.strip()
        header = ["# tolvane side-by-side benchmark", "",
                  f"{started}, commit {commit or '?'}, plugin `{plugin}`, {args.rounds} round(s) of alternating runs, "
                  f"{os.cpu_count()} CPUs, load average {load_before[0]:.2f} before and {load_after[0]:.2f} after; "
                  f"files on {'tmpfs (/dev/shm)' if str(work).startswith('/dev/shm') else work}."]
        text = report(inputs, results, header)
        print(text)
        out = build_dir / "bench-results.md"
        out.write_text(text)
        print(f"written to {out}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
