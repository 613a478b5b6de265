//! Generates Rust modules from Cap'n Proto schema files in a Cargo build
//! script, with the tolvane generator.
//!
//! # Use
//!
//! In `Cargo.toml`, the runtime the generated code runs against (named
//! `capnp`, as generated code names it) and this crate, here from a clone of
//! the tolvane repository beside the crate (or `git =
//! "https://example.invalid/tolvane"`, or the folders of the unpacked
//! package tarballs):
//!
//! ```toml
//! [dependencies]
//! capnp = { package = "tolvane-runtime", path = "../tolvane/crates/tolvane-runtime" }
//!
//! [build-dependencies]
//! tolvane-build = { path = "../tolvane/crates/tolvane-build" }
//! ```
//!
//! In `build.rs`, one call: the schema files, then the import paths (folders
//! searched for `import "/…"`). The files' common folder is taken off their
//! names, so `schemas/shop.capnp` becomes `shop_capnp.rs` in `OUT_DIR`:
//!
//! ```no_run
//! fn main() -> Result<(), tolvane_build::Error> {
//!     tolvane_build::compile(&["schemas/shop.capnp", "schemas/common.capnp"], &["schemas"])
//! }
//! ```
//!
//! and in `src/lib.rs` (or `src/main.rs`), one module per schema file:
//!
//! ```ignore
//! pub mod shop_capnp {
//!     include!(concat!(env!("OUT_DIR"), "/shop_capnp.rs"));
//! }
//! pub mod common_capnp {
//!     include!(concat!(env!("OUT_DIR"), "/common_capnp.rs"));
//! }
//! ```
//!
//! Generated code names its own module, and the modules of the schemas it
//! imports, from the crate root: `crate::shop_capnp`, `crate::common_capnp`.
//! So the modules are declared at the crate root, or under the module path
//! given with [`CompilerCommand::default_parent_module`] or with a file's
//! `$Rust.parentModule("a::b")` annotation. [`CompilerCommand::module_file`]
//! writes those declarations for you: a complete `build.rs` with the options
//! most builds need is
//!
//! ```no_run
//! fn main() {
//!     let result = tolvane_build::CompilerCommand::new()
//!         .src_prefix("schemas")
//!         .file("schemas/shop.capnp")
//!         .file("schemas/common.capnp")
//!         .import_path("schemas")
//!         .module_file("capnp_modules.rs")
//!         .run();
//!     if let Err(error) = result {
//!         eprintln!("{}", error);
//!         std::process::exit(1);
//!     }
//! }
//! ```
//!
//! with this one line at the crate root (in `src/lib.rs` or `src/main.rs`,
//! not inside a module):
//!
//! ```ignore
//! include!(concat!(env!("OUT_DIR"), "/capnp_modules.rs"));
//! ```
//!
//! Cargo runs the build script again when any schema file the compile read
//! changes, imported and embedded ones included. The `examples/` folder of
//! this crate holds both forms.
//!
//! # What it runs
//!
//! `capnp compile -o -`, piped into the generator:
//!
//! - the schema compiler is the program named by the environment variable
//!   `CAPNP`, else `capnp` from `PATH` (Debian package `capnproto`);
//! - the generator is the program named by `TOLVANE_PLUGIN`, else
//!   `capnpc-tolvane` on `PATH`, else, with the `bundled` feature (on by
//!   default), the generator this crate builds from the C++ sources it
//!   carries, with CMake, once per target directory. A `cargo:warning` says
//!   which generator was used when it is not the bundled one.
//!
//! The annotation schema `import "/tolvane/rust.capnp"` is found beside the
//! generator: in the bundled build, or in the `include` folder of the
//! installation the generator program belongs to (symbolic links followed).
//!
//! The generator's warnings (lines starting with `warning: `) become
//! `cargo:warning` lines. Any failure is returned as an [`Error`] whose text
//! says what to do; it prints that text for `{:?}` as well, so
//! `fn main() -> Result<(), tolvane_build::Error>` shows it.

#![deny(missing_docs)]

use std::env;
use std::ffi::OsString;
use std::fmt;
use std::fs;
use std::io::{self, Read, Write};
use std::path::{Path, PathBuf};
use std::process::{Command, ExitStatus, Stdio};
use std::thread;

const GENERATOR_VARIABLE: &str = "TOLVANE_PLUGIN";
const COMPILER_VARIABLE: &str = "CAPNP";
const GENERATOR_PROGRAM: &str = "capnpc-tolvane";
/// The generator's dependency file and module list, in the output directory.
const DEPENDENCY_FILE: &str = ".tolvane-build.d";
const MODULE_LIST: &str = ".tolvane-build.modules";

/// Generates one module per schema file in `OUT_DIR`, the files' common
/// folder taken off their names, with `import_paths` searched for absolute
/// imports; see the crate documentation.
///
/// ```no_run
/// tolvane_build::compile(&["schemas/a.capnp"], &["schemas"]).unwrap();
/// ```
///
/// is
///
/// ```no_run
/// tolvane_build::CompilerCommand::new()
///     .file("schemas/a.capnp")
///     .src_prefix("schemas")
///     .import_path("schemas")
///     .run()
///     .unwrap();
/// ```
pub fn compile<F: AsRef<Path>, I: AsRef<Path>>(files: &[F], import_paths: &[I]) -> Result<(), Error> {
    let mut command = CompilerCommand::new();
    for file in files {
        command.file(file);
    }
    for path in import_paths {
        command.import_path(path);
    }
    if let Some(folder) = common_folder(files.iter().map(AsRef::as_ref)) {
        command.src_prefix(folder);
    }
    command.run()
}

/// What went wrong; its text says what to do. `{:?}` prints the same text.
#[non_exhaustive]
pub enum Error {
    /// Neither `output_path` nor `OUT_DIR` names the output directory.
    NoOutputDirectory,
    /// The output directory, or a folder above it, is something other than a
    /// folder.
    OutputNotDirectory {
        /// The output directory.
        path: PathBuf,
    },
    /// The schema compiler could not be started.
    NoCompiler {
        /// The program that was tried.
        program: PathBuf,
        /// Why it could not be started.
        error: io::Error,
    },
    /// No generator: none is named by `TOLVANE_PLUGIN`, none is on `PATH`,
    /// and the `bundled` feature is off.
    NoGenerator,
    /// The generator could not be started.
    CannotRunGenerator {
        /// The program that was tried.
        program: PathBuf,
        /// Why it could not be started.
        error: io::Error,
    },
    /// The schema compiler failed.
    CompilerFailed {
        /// The program that was run.
        program: PathBuf,
        /// What chose it: `capnp_executable`, `CAPNP` or `PATH`.
        chosen_by: &'static str,
        /// How it ended.
        status: ExitStatus,
        /// What it wrote on standard error.
        messages: String,
    },
    /// The generator failed.
    GeneratorFailed {
        /// The program that was run.
        program: PathBuf,
        /// What chose it: `generator_executable`, `TOLVANE_PLUGIN`, `PATH`
        /// or the `bundled` feature.
        chosen_by: &'static str,
        /// How it ended.
        status: ExitStatus,
        /// What it wrote on standard error, its warnings left out.
        messages: String,
    },
    /// The generator ended without generating: it stopped before it had read
    /// the request (the schema compiler then dies of a broken pipe), or it
    /// wrote no dependency file. Not tolvane's generator, most likely.
    GeneratorEndedEarly {
        /// The program that was run.
        program: PathBuf,
        /// What chose it, as for `GeneratorFailed`.
        chosen_by: &'static str,
        /// How it ended.
        status: ExitStatus,
    },
    /// A file of the run could not be created, read or written.
    File {
        /// What was done with it.
        action: &'static str,
        /// The file.
        path: PathBuf,
        /// Why it failed.
        error: io::Error,
    },
}

impl fmt::Display for Error {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            Error::NoOutputDirectory => write!(
                f,
                "no output directory: OUT_DIR is not set (or empty) and no output_path was given; \
                 run this from a build script, or give output_path"
            ),
            Error::OutputNotDirectory { path } => write!(
                f,
                "the output directory {} is not a directory (a file is in the way): \
                 remove that file or give another output_path",
                path.display()
            ),
            Error::NoCompiler { program, error } => write!(
                f,
                "cannot run the schema compiler {}: {}; install it (Debian: apt install capnproto) \
                 or name the program in the environment variable {}",
                program.display(),
                error,
                COMPILER_VARIABLE
            ),
            Error::NoGenerator => write!(
                f,
                "the generator {program} was not found: {variable} names none and there is none on PATH; \
                 install tolvane (cmake --install, see its README) so that {program} is on PATH, \
                 or name the program in {variable}, or turn on tolvane-build's feature `bundled` \
                 (on by default), which builds the generator from the sources the crate carries",
                program = GENERATOR_PROGRAM,
                variable = GENERATOR_VARIABLE
            ),
            Error::CannotRunGenerator { program, error } => {
                write!(f, "cannot run the generator {}: {}", program.display(), error)
            }
            Error::CompilerFailed { program, chosen_by, status, messages } => {
                // The compiler's own messages say what is wrong; a line of
                // ours would only repeat that it failed.
                if messages.trim().is_empty() {
                    write!(
                        f,
                        "capnp compile failed ({}) without a message: the program run was {}, {}",
                        status,
                        program.display(),
                        chosen_by
                    )
                } else {
                    write!(f, "{}", messages.trim_end())
                }
            }
            Error::GeneratorFailed { program, chosen_by, status, messages } => {
                write!(f, "the generator {} ({}) failed ({})", program.display(), chosen_by, status)?;
                if !messages.trim().is_empty() {
                    write!(f, ": {}", messages.trim_end())?;
                }
                Ok(())
            }
            Error::GeneratorEndedEarly { program, chosen_by, status } => write!(
                f,
                "the generator {} ({}) ended ({}) without generating: it did not read the whole request \
                 capnp compile wrote, nor write its dependency file; is it tolvane's generator ({})?",
                program.display(),
                chosen_by,
                status,
                GENERATOR_PROGRAM
            ),
            Error::File { action, path, error } => write!(f, "cannot {} {}: {}", action, path.display(), error),
        }
    }
}

impl fmt::Debug for Error {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        fmt::Display::fmt(self, f)
    }
}

impl std::error::Error for Error {
    fn source(&self) -> Option<&(dyn std::error::Error + 'static)> {
        match self {
            Error::NoCompiler { error, .. } | Error::CannotRunGenerator { error, .. } | Error::File { error, .. } => {
                Some(error)
            }
            _ => None,
        }
    }
}

/// The options of one compile, set with chained setters, then [`run`].
///
/// [`run`]: CompilerCommand::run
#[derive(Clone, Debug, Default)]
pub struct CompilerCommand {
    files: Vec<PathBuf>,
    src_prefixes: Vec<PathBuf>,
    import_paths: Vec<PathBuf>,
    no_standard_import: bool,
    executable_path: Option<PathBuf>,
    generator_path: Option<PathBuf>,
    output_path: Option<PathBuf>,
    default_parent_module: Option<String>,
    crates_provide: Vec<(String, u64)>,
    raw_code_generator_request_path: Option<PathBuf>,
    module_file: Option<PathBuf>,
    doc_comments: bool,
}

impl CompilerCommand {
    /// A compile with no files and every option at its default.
    pub fn new() -> Self {
        Self::default()
    }

    /// A schema file to generate a module for.
    pub fn file(&mut self, path: impl AsRef<Path>) -> &mut Self {
        self.files.push(path.as_ref().to_path_buf());
        self
    }

    /// A folder whose name is taken off the front of the schema files' names
    /// (`capnp compile --src-prefix`): `schemas/a.capnp` with the prefix
    /// `schemas` gives `a_capnp.rs`, without it `schemas/a_capnp.rs`.
    pub fn src_prefix(&mut self, path: impl AsRef<Path>) -> &mut Self {
        self.src_prefixes.push(path.as_ref().to_path_buf());
        self
    }

    /// A folder searched for absolute imports (`capnp compile --import-path`).
    pub fn import_path(&mut self, path: impl AsRef<Path>) -> &mut Self {
        self.import_paths.push(path.as_ref().to_path_buf());
        self
    }

    /// Leaves `/usr/local/include` and `/usr/include` out of the import search.
    pub fn no_standard_import(&mut self, flag: bool) -> &mut Self {
        self.no_standard_import = flag;
        self
    }

    /// The schema compiler to run instead of the one `CAPNP` names or `capnp`
    /// from `PATH`.
    pub fn capnp_executable(&mut self, path: impl AsRef<Path>) -> &mut Self {
        self.executable_path = Some(path.as_ref().to_path_buf());
        self
    }

    /// The generator to run instead of the one `TOLVANE_PLUGIN` names, the one
    /// on `PATH` or the bundled one.
    pub fn generator_executable(&mut self, path: impl AsRef<Path>) -> &mut Self {
        self.generator_path = Some(path.as_ref().to_path_buf());
        self
    }

    /// The folder for the generated modules; `OUT_DIR` when not given.
    pub fn output_path(&mut self, path: impl AsRef<Path>) -> &mut Self {
        self.output_path = Some(path.as_ref().to_path_buf());
        self
    }

    /// The module path the generated modules are placed under, from the
    /// crate root: `"generated::schemas"` for `crate::generated::schemas`.
    /// A file's `$Rust.parentModule` annotation overrides it for that file.
    pub fn default_parent_module(&mut self, path: &str) -> &mut Self {
        self.default_parent_module = Some(path.to_string()).filter(|path| !path.is_empty());
        self
    }

    /// The schema files with these ids (their `@0x…;`) are generated in the
    /// crate `crate_name`: generated code refers to their types there
    /// (`::crate_name::…`) instead of in this crate.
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

    /// Also writes, beside the generated files, a file of this name that
    /// declares every generated module where the generated code expects it:
    /// one `pub mod «name»_capnp { include!("…"); }` per file, nested in the
    /// modules of its parent module path. Include it at the crate root:
    /// `include!(concat!(env!("OUT_DIR"), "/capnp_modules.rs"));`.
    pub fn module_file(&mut self, name: impl AsRef<Path>) -> &mut Self {
        self.module_file = Some(name.as_ref().to_path_buf());
        self
    }

    /// Writes the schemas' documentation comments into the generated code,
    /// as `///` lines; off by default.
    pub fn doc_comments(&mut self, flag: bool) -> &mut Self {
        self.doc_comments = flag;
        self
    }

    /// Runs the compile and the generator, then prints a
    /// `cargo:rerun-if-changed` line for every schema file the compile read,
    /// and writes the module file when one was asked for.
    pub fn run(&self) -> Result<(), Error> {
        let environment = Environment::of_process();
        let stdout = io::stdout();
        let mut directives = stdout.lock();
        let result = self.run_in(&environment, &mut directives);
        let _ = directives.flush();
        result
    }

    /// `run` with the environment and the directives' destination given.
    fn run_in(&self, environment: &Environment, directives: &mut dyn Write) -> Result<(), Error> {
        for variable in [GENERATOR_VARIABLE, COMPILER_VARIABLE, "PATH"] {
            directive(directives, format_args!("rerun-if-env-changed={}", variable));
        }
        let output = output_directory(self.output_path.as_deref(), environment.out_dir.clone())?;
        create_output_directory(&output)?;
        let generator = match &self.generator_path {
            Some(path) => Generator::annotated(path.clone(), Source::Given),
            None => find_generator(environment)?,
        };
        if environment.bundled.is_some() && generator.source != Source::Bundled {
            directive(
                directives,
                format_args!(
                    "warning=tolvane-build: generating with {} ({}) instead of the bundled generator",
                    generator.program.display(),
                    generator.source.describe()
                ),
            );
        }

        let mut import_paths = self.import_paths.clone();
        if let Some(include) = &generator.annotation_dir {
            if !import_paths.contains(include) {
                import_paths.push(include.clone());
            }
        }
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

        let depfile = output.join(DEPENDENCY_FILE);
        let module_list = output.join(MODULE_LIST);
        let mut arguments: Vec<OsString> = vec!["--output".into(), output.clone().into()];
        arguments.extend(["--depfile".into(), depfile.clone().into()]);
        // The generator finds the schema files as the compiler did.
        arguments.extend(search.iter().cloned());
        if let Some(parent) = &self.default_parent_module {
            arguments.extend(["--parent-module".into(), parent.into()]);
        }
        for (crate_name, id) in &self.crates_provide {
            arguments.extend(["--crate-provides".into(), format!("{}={:#x}", crate_name, id).into()]);
        }
        if let Some(path) = &self.raw_code_generator_request_path {
            arguments.extend(["--raw-request".into(), path.clone().into()]);
        }
        if self.module_file.is_some() {
            arguments.extend(["--module-list".into(), module_list.clone().into()]);
        }
        if self.doc_comments {
            arguments.push("--doc-comments".into());
        }

        let (compiler, compiler_chosen_by) = match (&self.executable_path, &environment.capnp) {
            (Some(path), _) => (path.clone(), "given to capnp_executable"),
            (None, Some(path)) => (path.clone(), "named by the environment variable CAPNP"),
            (None, None) => (PathBuf::from("capnp"), "found on PATH"),
        };
        let pipeline = Pipeline {
            compiler: &compiler,
            compiler_arguments: ["compile".into(), "-o".into(), "-".into()]
                .into_iter()
                .chain(search)
                .chain(self.files.iter().map(|file| file.clone().into_os_string()))
                .collect(),
            generator: &generator.program,
            generator_arguments: arguments,
        };
        let ended = pipeline.run()?;
        // A compiler that died of a broken pipe wrote to a generator that
        // had stopped reading: the generator is the one to name.
        let generator_stopped = broken_pipe(&ended.compiled, &ended.compiler_messages);
        if !ended.compiled.success() && !generator_stopped {
            // The generator read a cut request or none: what it says repeats
            // the compiler's failure, so only the compiler's messages count.
            return Err(Error::CompilerFailed {
                program: compiler,
                chosen_by: compiler_chosen_by,
                status: ended.compiled,
                messages: ended.compiler_messages,
            });
        }
        if !ended.compiler_messages.is_empty() && !generator_stopped {
            eprint!("{}", ended.compiler_messages);
        }
        let messages = forward_generator_messages(&ended.generator_messages, directives);
        let chosen_by = generator.source.describe();
        if !ended.generated.success() {
            return Err(Error::GeneratorFailed { program: generator.program, chosen_by, status: ended.generated, messages });
        }
        if !messages.is_empty() {
            eprint!("{}", messages);
        }
        let ended_early = || Error::GeneratorEndedEarly { program: generator.program.clone(), chosen_by, status: ended.generated };
        if generator_stopped {
            return Err(ended_early());
        }

        let rule = fs::read_to_string(&depfile).map_err(|error| match error.kind() {
            io::ErrorKind::NotFound => ended_early(),
            _ => Error::File { action: "read the generator's dependency file", path: depfile.clone(), error },
        })?;
        for schema in prerequisites(&rule) {
            directive(directives, format_args!("rerun-if-changed={}", schema));
        }
        if let Some(name) = &self.module_file {
            let list = fs::read_to_string(&module_list).map_err(|error| Error::File {
                action: "read the generator's module list",
                path: module_list.clone(),
                error,
            })?;
            let path = output.join(name);
            write_if_changed(&path, &module_file_text(&list)).map_err(|error| Error::File {
                action: "write the module file",
                path,
                error,
            })?;
        }
        Ok(())
    }
}

/// Whether the schema compiler died writing to a pipe nobody read: killed by
/// SIGPIPE, or failed saying so.
fn broken_pipe(status: &ExitStatus, messages: &str) -> bool {
    #[cfg(unix)]
    {
        use std::os::unix::process::ExitStatusExt;
        const SIGPIPE: i32 = 13;
        if status.signal() == Some(SIGPIPE) {
            return true;
        }
    }
    !status.success() && messages.to_ascii_lowercase().contains("broken pipe")
}

/// Prints one Cargo directive.
fn directive(out: &mut dyn Write, text: fmt::Arguments<'_>) {
    let _ = writeln!(out, "cargo:{}", text);
}

/// What `run` reads from the environment.
#[derive(Clone, Debug, Default)]
struct Environment {
    out_dir: Option<OsString>,
    plugin: Option<OsString>,
    capnp: Option<PathBuf>,
    path: Option<OsString>,
    /// The bundled generator and its annotation folder.
    bundled: Option<(PathBuf, PathBuf)>,
}

impl Environment {
    fn of_process() -> Self {
        Environment {
            out_dir: env::var_os("OUT_DIR"),
            plugin: env::var_os(GENERATOR_VARIABLE),
            capnp: env::var_os(COMPILER_VARIABLE).filter(|value| !value.is_empty()).map(PathBuf::from),
            path: env::var_os("PATH"),
            bundled: bundled(),
        }
    }
}

/// The generator the build script of this crate built (the `bundled`
/// feature), with the folder that holds tolvane/rust.capnp.
#[cfg(feature = "bundled")]
fn bundled() -> Option<(PathBuf, PathBuf)> {
    Some((PathBuf::from(env!("TOLVANE_BUNDLED_GENERATOR")), PathBuf::from(env!("TOLVANE_BUNDLED_INCLUDE"))))
}

#[cfg(not(feature = "bundled"))]
fn bundled() -> Option<(PathBuf, PathBuf)> {
    None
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

/// Creates the output directory; something other than a folder at its place
/// or above it is `OutputNotDirectory`.
fn create_output_directory(path: &Path) -> Result<(), Error> {
    let not_a_directory = |path: &Path| path.exists() && !path.is_dir();
    if path.ancestors().any(not_a_directory) {
        return Err(Error::OutputNotDirectory { path: path.to_path_buf() });
    }
    fs::create_dir_all(path).map_err(|error| Error::File {
        action: "create the output directory",
        path: path.to_path_buf(),
        error,
    })
}

/// Where the generator came from.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
enum Source {
    Given,
    Variable,
    Path,
    Bundled,
}

impl Source {
    fn describe(self) -> &'static str {
        match self {
            Source::Given => "given to generator_executable",
            Source::Variable => "named by TOLVANE_PLUGIN",
            Source::Path => "found on PATH",
            Source::Bundled => "bundled",
        }
    }
}

/// The generator program and the folder beside it that holds the annotation
/// schema tolvane/rust.capnp.
#[derive(Clone, Debug, PartialEq, Eq)]
struct Generator {
    program: PathBuf,
    source: Source,
    annotation_dir: Option<PathBuf>,
}

impl Generator {
    /// The annotation folder of an installation (`PREFIX/bin/capnpc-tolvane`
    /// with `PREFIX/include/tolvane/rust.capnp`) or of a build tree
    /// (`BUILD/tolvane/tolvane-plugin` with
    /// `BUILD/schema-include/tolvane/rust.capnp`), found from the program
    /// itself: a symbolic link to it (as `capnpc-tolvane` is to
    /// `tolvane-plugin`, or a link in another folder) is followed first.
    fn annotated(program: PathBuf, source: Source) -> Generator {
        let real = fs::canonicalize(&program).unwrap_or_else(|_| program.clone());
        let annotation_dir = real.parent().and_then(Path::parent).and_then(|prefix| {
            [prefix.join("include"), prefix.join("schema-include")]
                .into_iter()
                .find(|dir| dir.join("tolvane").join("rust.capnp").is_file())
        });
        Generator { program, source, annotation_dir }
    }
}

/// The generator: the program `TOLVANE_PLUGIN` names, else `capnpc-tolvane`
/// in the first folder of `PATH` that has it, else the bundled one.
fn find_generator(environment: &Environment) -> Result<Generator, Error> {
    if let Some(program) = environment.plugin.clone().filter(|value| !value.is_empty()) {
        return Ok(Generator::annotated(PathBuf::from(program), Source::Variable));
    }
    let path = environment.path.clone().unwrap_or_default();
    if let Some(program) =
        env::split_paths(&path).map(|dir| dir.join(GENERATOR_PROGRAM)).find(|candidate| is_executable(candidate))
    {
        return Ok(Generator::annotated(program, Source::Path));
    }
    match &environment.bundled {
        Some((program, include)) => Ok(Generator {
            program: program.clone(),
            source: Source::Bundled,
            annotation_dir: Some(include.clone()),
        }),
        None => Err(Error::NoGenerator),
    }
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

/// `capnp compile -o -` piped into the generator.
struct Pipeline<'a> {
    compiler: &'a Path,
    compiler_arguments: Vec<OsString>,
    generator: &'a Path,
    generator_arguments: Vec<OsString>,
}

/// How both programs ended, and what each wrote on standard error.
struct Ended {
    compiled: ExitStatus,
    compiler_messages: String,
    generated: ExitStatus,
    generator_messages: String,
}

impl Pipeline<'_> {
    fn run(&self) -> Result<Ended, Error> {
        let mut compile = Command::new(self.compiler)
            .args(&self.compiler_arguments)
            .stdin(Stdio::null())
            .stdout(Stdio::piped())
            .stderr(Stdio::piped())
            .spawn()
            .map_err(|error| Error::NoCompiler { program: self.compiler.to_path_buf(), error })?;
        let request = compile.stdout.take().expect("the compiler's output is piped");
        let compiler_messages = read_in_background(compile.stderr.take().expect("piped"));
        let generate = Command::new(self.generator)
            .args(&self.generator_arguments)
            .stdin(Stdio::from(request))
            .stdout(Stdio::null())
            .stderr(Stdio::piped())
            .spawn();
        let mut generate = match generate {
            Ok(child) => child,
            Err(error) => {
                let _ = compile.kill();
                let _ = compile.wait();
                return Err(Error::CannotRunGenerator { program: self.generator.to_path_buf(), error });
            }
        };
        let generator_messages = read_in_background(generate.stderr.take().expect("piped"));
        let generated = generate.wait();
        let compiled = compile.wait();
        let compiled =
            compiled.map_err(|error| Error::NoCompiler { program: self.compiler.to_path_buf(), error })?;
        let generated =
            generated.map_err(|error| Error::CannotRunGenerator { program: self.generator.to_path_buf(), error })?;
        Ok(Ended {
            compiled,
            compiler_messages: compiler_messages.join().unwrap_or_default(),
            generated,
            generator_messages: generator_messages.join().unwrap_or_default(),
        })
    }
}

/// Reads a program's standard error to its end on a thread of its own, so
/// that neither program blocks on a full pipe.
fn read_in_background(mut stream: impl Read + Send + 'static) -> thread::JoinHandle<String> {
    thread::spawn(move || {
        let mut bytes = Vec::new();
        let _ = stream.read_to_end(&mut bytes);
        String::from_utf8_lossy(&bytes).into_owned()
    })
}

/// Turns each of the generator's `warning: …` lines into a `cargo:warning`
/// directive, naming this crate's methods where it names the generator's
/// options; returns the other lines.
fn forward_generator_messages(messages: &str, directives: &mut dyn Write) -> String {
    let mut rest = String::new();
    for line in messages.lines() {
        match line.strip_prefix("warning: ") {
            Some(warning) => directive(directives, format_args!("warning={}", in_builder_terms(warning))),
            None => {
                rest.push_str(line);
                rest.push('\n');
            }
        }
    }
    rest
}

/// A generator message with its advice `--crate-provides CRATE=0xID` given as
/// the builder's method: `.crate_provides("CRATE", [0xID])` in build.rs.
fn in_builder_terms(message: &str) -> String {
    const OPTION: &str = "--crate-provides CRATE=";
    let mut out = String::new();
    let mut rest = message;
    while let Some(at) = rest.find(OPTION) {
        out.push_str(&rest[..at]);
        rest = &rest[at + OPTION.len()..];
        let id_end = rest.find(|c: char| !(c.is_ascii_hexdigit() || c == 'x' || c == '…')).unwrap_or(rest.len());
        out.push_str(&format!(".crate_provides(\"CRATE\", [{}]) in build.rs", &rest[..id_end]));
        rest = &rest[id_end..];
    }
    out.push_str(rest);
    out
}

/// The folder all the files are in, when they have one in common.
fn common_folder<'a>(files: impl Iterator<Item = &'a Path>) -> Option<PathBuf> {
    let mut common: Option<PathBuf> = None;
    for file in files {
        let folder = file.parent().unwrap_or_else(|| Path::new(""));
        common = Some(match common {
            None => folder.to_path_buf(),
            Some(common) => {
                common.components().zip(folder.components()).take_while(|(a, b)| a == b).map(|(a, _)| a).collect()
            }
        });
    }
    common.filter(|folder| !folder.as_os_str().is_empty())
}

/// The prerequisites of a make-format rule "TARGET...: PREREQUISITE...",
/// unescaped ("\ " for a blank, "\#" for "#", "$$" for "$").
fn prerequisites(rule: &str) -> Vec<String> {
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

/// A module of the module file: the files included in it and the modules
/// nested in it, in the order the generator listed them.
#[derive(Default)]
struct ModuleTree {
    includes: Vec<String>,
    children: Vec<(String, ModuleTree)>,
}

impl ModuleTree {
    fn child(&mut self, name: &str) -> &mut ModuleTree {
        let at = match self.children.iter().position(|(child, _)| child == name) {
            Some(at) => at,
            None => {
                self.children.push((name.to_string(), ModuleTree::default()));
                self.children.len() - 1
            }
        };
        &mut self.children[at].1
    }

    fn write(&self, depth: usize, text: &mut String) {
        let indent = "    ".repeat(depth);
        for file in &self.includes {
            text.push_str(&format!("{}include!({:?});\n", indent, file));
        }
        for (name, child) in &self.children {
            text.push_str(&format!("{}pub mod {} {{\n", indent, name));
            child.write(depth + 1, text);
            text.push_str(&format!("{}}}\n", indent));
        }
    }
}

/// The module file for the generator's module list (lines of
/// "crate::a::b::name_capnp", a tab, the file below the output directory):
/// each file included in its module, nested in its parent modules. The
/// paths are relative: `include!` takes them from the module file's folder,
/// where the files are.
fn module_file_text(list: &str) -> String {
    let mut root = ModuleTree::default();
    for line in list.lines() {
        let (module, file) = match line.split_once('\t') {
            Some(parts) => parts,
            None => continue,
        };
        let mut node = &mut root;
        for segment in module.split("::").skip_while(|segment| *segment == "crate") {
            node = node.child(segment);
        }
        node.includes.push(file.to_string());
    }
    let mut text = String::from(
        "// @generated by tolvane-build: the generated modules, each where its code expects it.\n\
         // Include this file at the crate root.\n",
    );
    root.write(0, &mut text);
    text
}

/// Writes `text` unless the file already holds it, so that an unchanged
/// file keeps its time and rustc has nothing to redo.
fn write_if_changed(path: &Path, text: &str) -> io::Result<()> {
    if fs::read(path).map(|old| old == text.as_bytes()).unwrap_or(false) {
        return Ok(());
    }
    fs::write(path, text)
}

#[cfg(test)]
mod tests;
