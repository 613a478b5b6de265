//! Launches the build step that generates `application_capnp.rs` and
//! `profile_capnp.rs` in `OUT_DIR`.
//!
//! The step is the `vesk-build-step` program of this repository. When the
//! environment variable `TOLVANE_BUILD_STEP` names it, that program is run
//! as it is; otherwise it is built with CMake under `build/launcher` at the
//! repository root first (a no-op when nothing is stale). The step runs with
//! this package's directory as working directory; its standard output (the
//! Cargo directives) goes straight to Cargo.

use std::env;
use std::io::Write;
use std::path::{Path, PathBuf};
use std::process::{exit, Command, Stdio};

fn main() {
    println!("cargo:rerun-if-env-changed=TOLVANE_BUILD_STEP");
    let manifest_dir = match env::var_os("CARGO_MANIFEST_DIR") {
        Some(dir) => PathBuf::from(dir),
        None => fail("CARGO_MANIFEST_DIR is not set; run this through Cargo"),
    };

    let step = match env::var_os("TOLVANE_BUILD_STEP") {
        Some(path) if !path.is_empty() => PathBuf::from(path),
        _ => build_step_with_cmake(&manifest_dir),
    };

    let status = match Command::new(&step).current_dir(&manifest_dir).status() {
        Ok(status) => status,
        Err(error) => fail(&format!("cannot run the build step {}: {}", step.display(), error)),
    };
    if !status.success() {
        fail(&format!("the build step {} failed ({})", step.display(), status));
    }
}

/// Configures and builds the `vesk-build-step` target; returns the program.
fn build_step_with_cmake(manifest_dir: &Path) -> PathBuf {
    let repo = match manifest_dir.join("../..").canonicalize() {
        Ok(repo) => repo,
        Err(error) => fail(&format!("cannot find the repository above {}: {}", manifest_dir.display(), error)),
    };
    // The generator's sources decide what the step writes: a change there has
    // to run it again, not only a change of the schemas.
    for watched in ["CMakeLists.txt", "tolvane/CMakeLists.txt", "tolvane/src", "tolvane/include", "crates/vesk-package/build"] {
        println!("cargo:rerun-if-changed={}", repo.join(watched).display());
    }

    let build_dir = repo.join("build").join("launcher");
    let mut configure = Command::new("cmake");
    // Only the step is built, unoptimised (a fifth less compile time than
    // -O1; the step then takes 0.15 s instead of 0.04 s on the two schemas)
    // and without debug information, the library's sources in two unity
    // batches: the first build is what a new user waits for.
    configure.arg("-S").arg(&repo).arg("-B").arg(&build_dir).args([
        "-G",
        "Ninja",
        "-DTOLVANE_TESTS=OFF",
        "-DCMAKE_BUILD_TYPE=Release",
        "-DCMAKE_CXX_FLAGS_RELEASE=-O0 -DNDEBUG",
        "-DTOLVANE_UNITY_BUILD=ON",
    ]);
    run_quietly(configure, "configure the build step with CMake");

    let mut build = Command::new("cmake");
    build.arg("--build").arg(&build_dir).args(["--target", "vesk-build-step"]);
    if let Some(jobs) = env::var_os("NUM_JOBS") {
        build.arg("--parallel").arg(jobs);
    }
    run_quietly(build, "build the build step with CMake");

    build_dir.join("crates").join("vesk-package").join("build").join("vesk-build-step")
}

/// Runs a tool whose standard output must not reach Cargo: it is collected
/// and passed on to standard error, where Cargo shows it on failure.
fn run_quietly(mut command: Command, what: &str) {
    command.stdin(Stdio::null()).stdout(Stdio::piped()).stderr(Stdio::inherit());
    let output = match command.spawn().and_then(|child| child.wait_with_output()) {
        Ok(output) => output,
        Err(error) => fail(&format!("cannot {}: {} (is cmake installed? see scripts/setup.sh)", what, error)),
    };
    let _ = std::io::stderr().write_all(&output.stdout);
    if !output.status.success() {
        fail(&format!("cannot {}: cmake failed ({})", what, output.status));
    }
}

fn fail(message: &str) -> ! {
    eprintln!("vesk-package build: {}", message);
    exit(1);
}
