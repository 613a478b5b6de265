//! Builds one target of tolvane's CMake project from a Cargo build script.
//!
//! Shared by the build script of this crate (the `bundled` feature builds
//! the generator) and by vesk-package's (which builds its build step): each
//! includes this file as a module of its own and words its messages itself.
//!
//! The project is configured for a short first build, which is what a new
//! user waits for, that still gives a generator of nearly the Release
//! build's speed: only the target is built, at -Og without debug
//! information, the library's sources in two unity batches, the tests off.
//! Measured on the generator (CPU seconds to build it; to generate the
//! synthetic schema of 1,000 structs, 114 MB, where the Release build, -O3,
//! takes 0.55 s): -O0 36.8 s, 3.33 s (6.1 times Release); -Og 39.7 s,
//! 0.74 s (1.35 times); -O1 48.9 s, 0.55 s; -O2 61.2 s, 0.59 s. The build is
//! a no-op when nothing is stale. The tools' standard output, which must not
//! reach Cargo (it would read it as directives), goes to standard error,
//! where Cargo shows it when the build fails.

use std::ffi::OsString;
use std::io::{self, Write};
use std::path::Path;
use std::process::{Command, ExitStatus, Stdio};

/// The configure options every build of a target takes.
pub const OPTIONS: &[&str] = &[
    "-DTOLVANE_TESTS=OFF",
    "-DCMAKE_BUILD_TYPE=Release",
    "-DCMAKE_CXX_FLAGS_RELEASE=-Og -DNDEBUG",
    "-DTOLVANE_UNITY_BUILD=ON",
];

/// The step that failed.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Stage {
    Configure,
    Build,
}

/// Why a step failed: cmake could not be started, or it failed.
#[derive(Debug)]
pub enum Failure {
    CannotRun(Stage, io::Error),
    Failed(Stage, ExitStatus),
}

/// Configures `source` in `build_dir` (with `generator`, e.g. "Ninja", when
/// given, then `OPTIONS` and `options`) and builds `target` there, with
/// `jobs` parallel jobs when given (Cargo's `NUM_JOBS`).
pub fn build(
    source: &Path,
    build_dir: &Path,
    generator: Option<&str>,
    options: &[&str],
    target: &str,
    jobs: Option<OsString>,
) -> Result<(), Failure> {
    let mut configure = Command::new("cmake");
    configure.arg("-S").arg(source).arg("-B").arg(build_dir);
    if let Some(generator) = generator {
        configure.arg("-G").arg(generator);
    }
    configure.args(OPTIONS).args(options);
    run_quietly(configure, Stage::Configure)?;

    let mut build = Command::new("cmake");
    build.arg("--build").arg(build_dir).args(["--target", target]);
    if let Some(jobs) = jobs {
        build.arg("--parallel").arg(jobs);
    }
    run_quietly(build, Stage::Build)
}

/// Runs a tool whose standard output is collected and passed on to
/// standard error.
fn run_quietly(mut command: Command, stage: Stage) -> Result<(), Failure> {
    command.stdin(Stdio::null()).stdout(Stdio::piped()).stderr(Stdio::inherit());
    let output = command
        .spawn()
        .and_then(|child| child.wait_with_output())
        .map_err(|error| Failure::CannotRun(stage, error))?;
    let _ = io::stderr().write_all(&output.stdout);
    if output.status.success() {
        Ok(())
    } else {
        Err(Failure::Failed(stage, output.status))
    }
}
