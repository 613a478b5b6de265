//! With the `bundled` feature, builds the generator from the C++ sources in
//! `cpp/` with CMake, and tells the library where it is
//! (`TOLVANE_BUNDLED_GENERATOR`) and where its annotation schema is
//! (`TOLVANE_BUNDLED_INCLUDE`, the folder holding tolvane/rust.capnp).
//!
//! The build happens once per target directory: the sources are copied to
//! `«target»/tolvane-build/«version»/src` (a file only when its content
//! differs, so an unchanged one keeps its time) and built in `…/build`
//! there, so the debug and release builds, and every copy of this crate of
//! the same version, share one generator. Cargo runs this script again only
//! when a file of the crate changes; the CMake build is a no-op when nothing
//! is stale. Cargo holds a lock on the target directory while it builds, so
//! two builds do not meet there.

#[cfg(feature = "bundled")]
mod cmake;

fn main() {
    println!("cargo:rerun-if-changed=build");
    #[cfg(feature = "bundled")]
    bundled::build();
}

#[cfg(feature = "bundled")]
mod bundled {
    use super::cmake;
    use std::env;
    use std::fs;
    use std::io;
    use std::path::{Path, PathBuf};
    use std::process::exit;

    pub fn build() {
        let manifest_dir = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").unwrap_or_default());
        let out_dir = PathBuf::from(env::var_os("OUT_DIR").unwrap_or_default());
        let sources = manifest_dir.join("cpp");
        // What the build reads, the tests of the C++ sources left out.
        let watched = ["CMakeLists.txt", "cmake", "schemas", "tolvane/CMakeLists.txt", "tolvane/fuzz", "tolvane/include", "tolvane/src", "tolvane/tools"];
        for watched in watched {
            println!("cargo:rerun-if-changed={}", sources.join(watched).display());
        }
        if !sources.join("CMakeLists.txt").is_file() {
            fail(&format!("the generator's sources are missing: no {}", sources.join("CMakeLists.txt").display()));
        }

        let root = shared_root(&out_dir).join("tolvane-build").join(env!("CARGO_PKG_VERSION"));
        let source = root.join("src");
        if let Err(error) = mirror(&sources, &source, Path::new("")) {
            fail(&format!("cannot copy the generator's sources to {}: {}", source.display(), error));
        }

        let build_dir = root.join("build");
        // The copy has no Cargo.toml beside it to read the version from.
        let version = format!("-DTOLVANE_VERSION={}", env!("CARGO_PKG_VERSION"));
        // Ninja when there is one (a build folder keeps the generator it was
        // first configured with), else CMake's default (Make).
        let generator = if build_dir.join("CMakeCache.txt").is_file() || !on_path("ninja") { None } else { Some("Ninja") };
        let built = cmake::build(&source, &build_dir, generator, &["-DTOLVANE_INSTALL=OFF", &version], "tolvane-plugin", env::var_os("NUM_JOBS"));
        if let Err(failure) = built {
            let what = |stage| match stage {
                cmake::Stage::Configure => "configure",
                cmake::Stage::Build => "build",
            };
            let reason = match failure {
                cmake::Failure::CannotRun(stage, error) => format!("cannot {} it: cmake: {}", what(stage), error),
                cmake::Failure::Failed(stage, status) => format!("cannot {} it: cmake failed ({})", what(stage), status),
            };
            fail(&format!(
                "cannot build the bundled generator in {}: {}. It needs CMake 3.25 or later, a C++23 compiler \
                 (g++ 12 or later) and the Cap'n Proto and ICU development files (Debian: apt install cmake g++ \
                 capnproto libcapnp-dev libicu-dev); or turn the feature off (default-features = false) and \
                 install the generator (capnpc-tolvane on PATH, or named by TOLVANE_PLUGIN)",
                build_dir.display(),
                reason
            ));
        }

        println!("cargo:rustc-env=TOLVANE_BUNDLED_GENERATOR={}", build_dir.join("tolvane").join("tolvane-plugin").display());
        println!("cargo:rustc-env=TOLVANE_BUNDLED_INCLUDE={}", build_dir.join("schema-include").display());
    }

    /// The target directory, from `OUT_DIR` = «target»/«profile»/build/«unit»/out;
    /// `OUT_DIR` itself when it is laid out otherwise.
    fn shared_root(out_dir: &Path) -> PathBuf {
        let unit = out_dir.parent();
        let build = unit.and_then(Path::parent);
        match build.and_then(|build| Some((build.file_name()?, build.parent()?.parent()?))) {
            Some((name, target)) if name == "build" => target.to_path_buf(),
            _ => out_dir.to_path_buf(),
        }
    }

    /// Makes `to` hold what `from` holds (symbolic links followed), the
    /// tests of the C++ sources left out (they are not in the package):
    /// writes a file only when its content differs and removes what `from`
    /// does not have.
    fn mirror(from: &Path, to: &Path, relative: &Path) -> io::Result<()> {
        fs::create_dir_all(to)?;
        let mut names = Vec::new();
        for entry in fs::read_dir(from)? {
            let entry = entry?;
            let name = entry.file_name();
            if relative.join(&name) == Path::new("tolvane").join("tests") {
                continue;
            }
            let (source, target) = (entry.path(), to.join(&name));
            if fs::metadata(&source)?.is_dir() {
                if target.is_file() {
                    fs::remove_file(&target)?;
                }
                mirror(&source, &target, &relative.join(&name))?;
            } else {
                let content = fs::read(&source)?;
                if target.is_dir() {
                    fs::remove_dir_all(&target)?;
                }
                if fs::read(&target).ok().as_deref() != Some(&content[..]) {
                    fs::write(&target, &content)?;
                }
            }
            names.push(name);
        }
        for entry in fs::read_dir(to)? {
            let entry = entry?;
            if !names.contains(&entry.file_name()) {
                if entry.file_type()?.is_dir() {
                    fs::remove_dir_all(entry.path())?;
                } else {
                    fs::remove_file(entry.path())?;
                }
            }
        }
        Ok(())
    }

    fn on_path(program: &str) -> bool {
        env::var_os("PATH").map_or(false, |path| env::split_paths(&path).any(|dir| dir.join(program).is_file()))
    }

    fn fail(message: &str) -> ! {
        eprintln!("tolvane-build: {}", message);
        exit(1);
    }
}
