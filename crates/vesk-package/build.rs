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
use std::path::{Path, PathBuf};
use std::process::{exit, Command};

// Building a target of the CMake project, shared with tolvane-build.
#[path = "../tolvane-build/build/cmake.rs"]
mod cmake;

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
    // The build is shared with tolvane-build's bundled generator: only the
    // step is built, at -Og and without debug information, in two
    // unity batches (see cmake.rs there).
    let built = cmake::build(&repo, &build_dir, Some("Ninja"), &[], "vesk-build-step", env::var_os("NUM_JOBS"));
    if let Err(failure) = built {
        let what = |stage| match stage {
            cmake::Stage::Configure => "configure the build step with CMake",
            cmake::Stage::Build => "build the build step with CMake",
        };
        fail(&match failure {
            cmake::Failure::CannotRun(stage, error) => {
                format!("cannot {}: {} (is cmake installed? see scripts/setup.sh)", what(stage), error)
            }
            cmake::Failure::Failed(stage, status) => format!("cannot {}: cmake failed ({})", what(stage), status),
        });
    }

    build_dir.join("crates").join("vesk-package").join("build").join("vesk-build-step")
}

fn fail(message: &str) -> ! {
    eprintln!("vesk-package build: {}", message);
    exit(1);
}
