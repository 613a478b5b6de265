//! Generates Rust modules from Cap'n Proto schema files in a `build.rs`.
//!
//! ```no_run
//! fn main() {
//!     if let Err(error) = tolvane_build::CompilerCommand::new()
//!         .src_prefix("schemas")
//!         .file("schemas/shop.capnp")
//!         .run()
//!     {
//!         eprintln!("{}", error);
//!         std::process::exit(1);
//!     }
//! }
//! ```
//!
//! `run` runs `capnp compile -o -` and pipes its output into the installed
//! generator, `capnpc-tolvane`: the program named by the environment
//! variable `TOLVANE_PLUGIN`, else the first one on `PATH`. The modules go to
//! `OUT_DIR` unless `output_path` says otherwise, one `«name»_capnp.rs` per
//! schema file. Cargo is told to run the build script again when any schema
//! file that the compile read changes, imported ones included.

use std::env;
use std::ffi::OsString;
use std::fmt;
use std::fs;
use std::io;
use std::path::{Path, PathBuf};
use std::process::{Command, ExitStatus, Stdio};

/// The environment variable naming the generator program.
pub const GENERATOR_VARIABLE: &str = "TOLVANE_PLUGIN";
/// The generator's program name, found on `PATH`.
pub const GENERATOR_PROGRAM: &str = "capnpc-tolvane";

/// What went wrong in [`CompilerCommand::run`].
#[derive(Debug)]
pub enum Error {
    /// Neither `output_path` nor `OUT_DIR` names the output directory.
    NoOutputDirectory,
    /// The generator is neither named by `TOLVANE_PLUGIN` nor on `PATH`.
    NoGenerator,
    /// A program could not be started.
    CannotRun { program: PathBuf, error: io::Error },
    /// The schema compiler ended with a failure; its messages went to
    /// standard error.
    CompilerFailed { status: ExitStatus },
    /// The generator ended with a failure; its message went to standard error.
    GeneratorFailed { status: ExitStatus },
    /// The generator's dependency file could not be read.
    DependencyFile { path: PathBuf, error: io::Error },
}

impl fmt::Display for Error {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            Error::NoOutputDirectory => {
                write!(f, "no output directory: OUT_DIR is not set and no output_path was given")
            }
            Error::NoGenerator => write!(
                f,
                "the generator {} was not found: install tolvane or name the program in {}",
                GENERATOR_PROGRAM, GENERATOR_VARIABLE
            ),
            Error::CannotRun { program, error } => {
                write!(f, "cannot run {}: {}", program.display(), error)
            }
            Error::CompilerFailed { status } => write!(f, "capnp compile failed ({})", status),
            Error::GeneratorFailed { status } => write!(f, "the generator failed ({})", status),
            Error::DependencyFile { path, error } => {
                write!(f, "cannot read the generator's dependency file {}: {}", path.display(), error)
            }
        }
    }
}

impl std::error::Error for Error {
    fn source(&self) -> Option<&(dyn std::error::Error + 'static)> {
        match self {
            Error::CannotRun { error, .. } | Error::DependencyFile { error, .. } => Some(error),
            _ => None,
        }
    }
}

/// The options of one compile, set with chained setters.
#[derive(Clone, Debug, Default)]
pub struct CompilerCommand {
    files: Vec<PathBuf>,
    src_prefixes: Vec<PathBuf>,
    import_paths: Vec<PathBuf>,
    no_standard_import: bool,
    executable_path: Option<PathBuf>,
    generator_path: Option<PathBuf>,
    output_path: Option<PathBuf>,
    default_parent_module: Vec<String>,
    crates_provide: Vec<(String, u64)>,
    raw_code_generator_request_path: Option<PathBuf>,
}

impl CompilerCommand {
    pub fn new() -> Self {
        Self::default()
    }

    /// A schema file to generate a module for.
    pub fn file(&mut self, path: impl AsRef<Path>) -> &mut Self {
        self.files.push(path.as_ref().to_path_buf());
        self
    }

    /// A directory whose name is taken off the front of the schema files'
    /// names (`capnp compile --src-prefix`).
    pub fn src_prefix(&mut self, path: impl AsRef<Path>) -> &mut Self {
        self.src_prefixes.push(path.as_ref().to_path_buf());
        self
    }

    /// A directory searched for absolute imports (`capnp compile --import-path`).
    pub fn import_path(&mut self, path: impl AsRef<Path>) -> &mut Self {
        self.import_paths.push(path.as_ref().to_path_buf());
        self
    }

    /// Leaves out /usr/local/include and /usr/include from the import search.
    pub fn no_standard_import(&mut self, flag: bool) -> &mut Self {
        self.no_standard_import = flag;
        self
    }

    /// The schema compiler to run instead of `capnp` from `PATH`.
    pub fn capnp_executable(&mut self, path: impl AsRef<Path>) -> &mut Self {
        self.executable_path = Some(path.as_ref().to_path_buf());
        self
    }

    /// The generator to run instead of the one `TOLVANE_PLUGIN` or `PATH` names.
    pub fn generator_executable(&mut self, path: impl AsRef<Path>) -> &mut Self {
        self.generator_path = Some(path.as_ref().to_path_buf());
        self
    }

    /// The directory for the generated modules; `OUT_DIR` when not set.
    pub fn output_path(&mut self, path: impl AsRef<Path>) -> &mut Self {
        self.output_path = Some(path.as_ref().to_path_buf());
        self
    }

    /// The module path the generated modules are placed under, as segments
    /// (`["generated", "schemas"]` for `crate::generated::schemas`).
    pub fn default_parent_module(&mut self, segments: Vec<String>) -> &mut Self {
        self.default_parent_module = segments;
        self
    }

    /// The schema files with these node ids come from the crate `crate_name`.
    pub fn crate_provides(&mut self, crate_name: &str, files: impl IntoIterator<Item = u64>) -> &mut Self {
        for id in files {
            self.crates_provide.push((crate_name.to_string(), id));
        }
        self
    }

    /// Also stores the compiler's request, as received, in this file.
    pub fn raw_code_generator_request_path(&mut self, path: impl AsRef<Path>) -> &mut Self {
        self.raw_code_generator_request_path = Some(path.as_ref().to_path_buf());
        self
    }

    /// Runs the compile and the generator, then prints a
    /// `cargo:rerun-if-changed` line for every schema file the compile read.
    pub fn run(&self) -> Result<(), Error> {
        println!("cargo:rerun-if-env-changed={}", GENERATOR_VARIABLE);
        let output = output_directory(self.output_path.as_deref(), env::var_os("OUT_DIR"))?;
        let generator = match &self.generator_path {
            Some(path) => path.clone(),
            None => find_generator(env::var_os(GENERATOR_VARIABLE), env::var_os("PATH"))?,
        };
        let depfile = output.join(".tolvane-build.d");
        fs::create_dir_all(&output).map_err(|error| Error::DependencyFile { path: depfile.clone(), error })?;

        let import_paths = self.import_paths_with_annotations(&generator);
        let mut search: Vec<OsString> = Vec::new();
        if self.no_standard_import {
            search.push("--no-standard-import".into());
        }
        for (option, paths) in [("--import-path=", &import_paths), ("--src-prefix=", &self.src_prefixes)] {
            for path in paths {
                let mut argument = OsString::from(option);
                argument.push(path);
                search.push(argument);
            }
        }

        let compiler = self.executable_path.clone().unwrap_or_else(|| PathBuf::from("capnp"));
        let mut compile = Command::new(&compiler);
        compile.args(["compile", "-o", "-"]).args(&search).args(&self.files);
        compile.stdin(Stdio::null()).stdout(Stdio::piped());
        let mut compile = compile.spawn().map_err(|error| Error::CannotRun { program: compiler.clone(), error })?;
        let request = compile.stdout.take().expect("the compiler's output is piped");

        // The command holds the read end of the pipe: it goes before the
        // compiler is waited for.
        let generated = {
            let mut generate = Command::new(&generator);
            generate.arg("--output").arg(&output).arg("--depfile").arg(&depfile);
            // The generator finds the schema files as the compiler did.
            generate.args(&search);
            if !self.default_parent_module.is_empty() {
                generate.arg("--parent-module").arg(self.default_parent_module.join("::"));
            }
            for (crate_name, id) in &self.crates_provide {
                generate.arg("--crate-provides").arg(format!("{}=0x{:x}", crate_name, id));
            }
            if let Some(path) = &self.raw_code_generator_request_path {
                generate.arg("--raw-request").arg(path);
            }
            generate.stdin(Stdio::from(request));
            generate.status()
        };
        let compiled = compile.wait().map_err(|error| Error::CannotRun { program: compiler.clone(), error })?;
        let generated = generated.map_err(|error| Error::CannotRun { program: generator.clone(), error })?;
        if !compiled.success() {
            return Err(Error::CompilerFailed { status: compiled });
        }
        if !generated.success() {
            return Err(Error::GeneratorFailed { status: generated });
        }

        let rule = fs::read_to_string(&depfile).map_err(|error| Error::DependencyFile { path: depfile.clone(), error })?;
        for schema in prerequisites(&rule) {
            println!("cargo:rerun-if-changed={}", schema);
        }
        Ok(())
    }

    /// The import paths, then the include folder of the generator's
    /// installation when it holds the annotation schema tolvane/rust.capnp.
    fn import_paths_with_annotations(&self, generator: &Path) -> Vec<PathBuf> {
        let mut paths = self.import_paths.clone();
        if let Some(prefix) = generator.parent().and_then(Path::parent) {
            let include = prefix.join("include");
            if include.join("tolvane").join("rust.capnp").is_file() && !paths.contains(&include) {
                paths.push(include);
            }
        }
        paths
    }
}

/// The output directory: the one given, else `OUT_DIR`. An empty `OUT_DIR`
/// is taken as unset (as the vesk-package build step takes it), not as the
/// working directory.
fn output_directory(given: Option<&Path>, out_dir: Option<OsString>) -> Result<PathBuf, Error> {
    match given {
        Some(path) => Ok(path.to_path_buf()),
        None => out_dir.filter(|dir| !dir.is_empty()).map(PathBuf::from).ok_or(Error::NoOutputDirectory),
    }
}

/// The generator: the program `variable` names, else `capnpc-tolvane` in the
/// first directory of `path` that has it.
pub fn find_generator(variable: Option<OsString>, path: Option<OsString>) -> Result<PathBuf, Error> {
    if let Some(program) = variable.filter(|value| !value.is_empty()) {
        return Ok(PathBuf::from(program));
    }
    let path = path.unwrap_or_default();
    env::split_paths(&path)
        .map(|dir| dir.join(GENERATOR_PROGRAM))
        .find(|candidate| is_executable(candidate))
        .ok_or(Error::NoGenerator)
}

#[cfg(unix)]
fn is_executable(path: &Path) -> bool {
    use std::os::unix::fs::PermissionsExt;
    fs::metadata(path).map(|meta| meta.is_file() && meta.permissions().mode() & 0o111 != 0).unwrap_or(false)
}

#[cfg(not(unix))]
fn is_executable(path: &Path) -> bool {
    path.is_file()
}

/// The prerequisites of a make-format rule "TARGET...: PREREQUISITE...",
/// unescaped ("\ " for a blank, "\#" for "#", "$$" for "$").
pub fn prerequisites(rule: &str) -> Vec<String> {
    let mut words = Vec::new();
    let mut word = String::new();
    let mut in_prerequisites = false;
    let mut chars = rule.chars().peekable();
    let finish = |word: &mut String, in_prerequisites: &mut bool, words: &mut Vec<String>| {
        if word.is_empty() {
            return;
        }
        if *in_prerequisites {
            words.push(std::mem::take(word));
        } else if word.ends_with(':') {
            *in_prerequisites = true;
            word.clear();
        } else {
            word.clear();
        }
    };
    while let Some(c) = chars.next() {
        match c {
            '\\' => match chars.peek() {
                Some(&next) if next == ' ' || next == '\t' || next == '#' => {
                    word.push(next);
                    chars.next();
                }
                Some(&'\n') => {
                    chars.next();
                    finish(&mut word, &mut in_prerequisites, &mut words);
                }
                _ => word.push('\\'),
            },
            '$' if chars.peek() == Some(&'$') => {
                word.push('$');
                chars.next();
            }
            ' ' | '\t' | '\n' | '\r' => finish(&mut word, &mut in_prerequisites, &mut words),
            _ => word.push(c),
        }
    }
    finish(&mut word, &mut in_prerequisites, &mut words);
    words
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn prerequisites_of_rules() {
        let cases: &[(&str, &[&str])] = &[
            ("/o/a_capnp.rs /o/b_capnp.rs: /s/a.capnp /s/b.capnp\n", &["/s/a.capnp", "/s/b.capnp"]),
            ("/o/a\\ b_capnp.rs: /s/a\\ b.capnp /s/\\#x$$y.capnp\n", &["/s/a b.capnp", "/s/#x$y.capnp"]),
            ("/o/a_capnp.rs: \\\n /s/a.capnp \\\n /s/b.capnp\n", &["/s/a.capnp", "/s/b.capnp"]),
            ("/o/a_capnp.rs:\n", &[]),
            ("", &[]),
        ];
        for (rule, expected) in cases {
            assert_eq!(prerequisites(rule), expected.to_vec(), "rule {:?}", rule);
        }
    }

    #[test]
    fn output_directory_given_else_out_dir() {
        let given = Path::new("/given");
        assert_eq!(output_directory(Some(given), Some("/out".into())).unwrap(), PathBuf::from("/given"));
        assert_eq!(output_directory(None, Some("/out".into())).unwrap(), PathBuf::from("/out"));
        // An empty OUT_DIR is no directory, not the working directory.
        for out_dir in [None, Some(OsString::new())] {
            let result = output_directory(None, out_dir.clone());
            assert!(matches!(result, Err(Error::NoOutputDirectory)), "OUT_DIR {:?} gave {:?}", out_dir, result);
        }
    }

    #[test]
    fn generator_from_the_variable_then_the_path() {
        let dir = env::temp_dir().join(format!("tolvane-build-test-{}", std::process::id()));
        let bin = dir.join("bin");
        fs::create_dir_all(&bin).unwrap();
        let program = bin.join(GENERATOR_PROGRAM);
        fs::write(&program, "#!/bin/sh\n").unwrap();
        #[cfg(unix)]
        {
            use std::os::unix::fs::PermissionsExt;
            fs::set_permissions(&program, fs::Permissions::from_mode(0o755)).unwrap();
        }
        let path = env::join_paths([dir.join("empty"), bin.clone()]).unwrap();
        assert_eq!(find_generator(Some("/x/gen".into()), Some(path.clone())).unwrap(), PathBuf::from("/x/gen"));
        assert_eq!(find_generator(Some("".into()), Some(path.clone())).unwrap(), program);
        assert_eq!(find_generator(None, Some(path)).unwrap(), program);
        assert!(matches!(find_generator(None, Some(dir.join("empty").into())), Err(Error::NoGenerator)));
        fs::remove_dir_all(&dir).unwrap();
    }

    #[test]
    fn errors_name_what_failed() {
        let mut command = CompilerCommand::new();
        command.output_path(env::temp_dir()).generator_executable("/nonexistent/capnpc-tolvane");
        command.capnp_executable("/nonexistent/capnp");
        let error = command.run().unwrap_err();
        assert!(matches!(error, Error::CannotRun { .. }), "{:?}", error);
        assert!(error.to_string().starts_with("cannot run /nonexistent/capnp: "), "{}", error);
    }
}
