use super::*;

use std::sync::atomic::{AtomicUsize, Ordering};

/// A fresh folder for one test.
fn scratch(name: &str) -> PathBuf {
    static COUNT: AtomicUsize = AtomicUsize::new(0);
    let dir = env::temp_dir().join(format!(
        "tolvane-build-test-{}-{}-{}",
        std::process::id(),
        COUNT.fetch_add(1, Ordering::SeqCst),
        name
    ));
    let _ = fs::remove_dir_all(&dir);
    fs::create_dir_all(&dir).unwrap();
    dir
}

fn write_executable(path: &Path, text: &str) {
    fs::create_dir_all(path.parent().unwrap()).unwrap();
    fs::write(path, text).unwrap();
    #[cfg(unix)]
    {
        use std::os::unix::fs::PermissionsExt;
        fs::set_permissions(path, fs::Permissions::from_mode(0o755)).unwrap();
    }
}

/// A stand-in generator: reads the request, writes a dependency file naming
/// /s/a.capnp, then runs `body` (shell).
fn fake_generator(path: &Path, body: &str) {
    write_executable(
        path,
        &format!(
            "#!/bin/sh\n\
             depfile=\n\
             while [ $# -gt 0 ]; do case $1 in --depfile) depfile=$2; shift;; esac; shift; done\n\
             cat >/dev/null\n\
             printf 'x_capnp.rs: /s/a.capnp\\n' >\"$depfile\"\n\
             {}\n",
            body
        ),
    );
}

const SCHEMA: &str = "@0xd3a1c2b4e5f60718;\nconst a :Text = \"a\";\n";
/// A schema that needs the annotation folder: it imports /tolvane/rust.capnp.
const ANNOTATED_SCHEMA: &str = "@0xd3a1c2b4e5f60719;\nusing Rust = import \"/tolvane/rust.capnp\";\n\
                                struct A $Rust.name(\"B\") { x @0 :UInt8; }\n";
const ANNOTATIONS: &str = "@0xd3a1c2b4e5f6071a;\nannotation name(*) :Text;\n";

/// A run in a scratch folder: the schema a.capnp, a good generator at
/// `generator`, the output in `out`, no variables set and an empty PATH.
struct Setup {
    dir: PathBuf,
    generator: PathBuf,
    command: CompilerCommand,
    environment: Environment,
}

impl Setup {
    fn new(name: &str, schema: &str) -> Setup {
        let dir = scratch(name);
        fs::write(dir.join("a.capnp"), schema).unwrap();
        let generator = dir.join("bin").join("tolvane-plugin");
        fake_generator(&generator, "exit 0");
        let mut command = CompilerCommand::new();
        command.file(dir.join("a.capnp")).src_prefix(&dir).no_standard_import(true).output_path(dir.join("out"));
        let environment = Environment { path: Some(dir.join("empty").into()), ..Environment::default() };
        Setup { dir, generator, command, environment }
    }

    /// Runs the command with the generator given; returns the result and the
    /// directives printed.
    fn run(&mut self) -> (Result<(), Error>, String) {
        let mut directives = Vec::new();
        let result = self.command.run_in(&self.environment, &mut directives);
        (result, String::from_utf8(directives).unwrap())
    }
}

/// What a run showed its user: whether it failed, and the text (the error,
/// then every `cargo:warning`; or a program's standard error).
struct Seen {
    failed: bool,
    text: String,
}

impl Setup {
    /// Runs the command; what the build script would show.
    fn seen(&mut self) -> Option<Seen> {
        let (result, directives) = self.run();
        let mut text = match &result {
            Err(error) => {
                assert_eq!(format!("{:?}", error), error.to_string(), "Debug differs from Display");
                error.to_string()
            }
            Ok(()) => String::new(),
        };
        for warning in directives.lines().filter_map(|line| line.strip_prefix("cargo:warning=")) {
            text.push_str("\nwarning: ");
            text.push_str(warning);
        }
        Some(Seen { failed: result.is_err(), text })
    }

    /// The generator tolvane-build builds, used as a user's build uses it;
    /// false when the feature `bundled` is off.
    fn real_generator(&mut self) -> bool {
        self.environment.bundled = bundled();
        self.environment.bundled.is_some()
    }

    /// A schema compiler that is this shell script (its output is the
    /// generator's input).
    fn compiler_script(&mut self, body: &str) {
        let program = self.dir.join("bin").join("capnp");
        write_executable(&program, &format!("#!/bin/sh\n{}\n", body));
        self.command.capnp_executable(program);
    }

    /// The generator run under a shell script's limits (`ulimit -v KB`).
    fn generator_limited(&mut self, kilobytes: u32) -> bool {
        if !self.real_generator() {
            return false;
        }
        let (program, _) = self.environment.bundled.clone().unwrap();
        let wrapper = self.dir.join("bin").join("limited-generator");
        write_executable(&wrapper, &format!("#!/bin/sh\nulimit -v {}\nexec '{}' \"$@\"\n", kilobytes, program.display()));
        self.command.generator_executable(wrapper);
        true
    }

    /// The request `capnp compile -o -` writes for the schema a.capnp.
    fn request(&self) -> Vec<u8> {
        let output = Command::new("capnp")
            .args(["compile", "-o", "-", "--no-standard-import"])
            .arg(format!("--src-prefix={}", self.dir.display()))
            .arg(format!("--import-path={}", self.dir.display()))
            .arg(self.dir.join("a.capnp"))
            .output()
            .expect("capnp runs");
        assert!(output.status.success(), "{}", String::from_utf8_lossy(&output.stderr));
        output.stdout
    }

    /// The bundled generator run from the command line on `input`.
    fn generator_command_line(&mut self, arguments: &[&str], input: Vec<u8>) -> Option<Seen> {
        let (program, _) = bundled()?;
        let mut child = Command::new(program)
            .args(arguments)
            .current_dir(&self.dir)
            .stdin(Stdio::piped())
            .stdout(Stdio::null())
            .stderr(Stdio::piped())
            .spawn()
            .expect("the generator runs");
        child.stdin.take().unwrap().write_all(&input).unwrap();
        let output = child.wait_with_output().unwrap();
        Some(Seen { failed: !output.status.success(), text: String::from_utf8_lossy(&output.stderr).into_owned() })
    }
}

/// A schema that imports common.capnp, whose module nobody generates.
const IMPORTING_SCHEMA: &str = "@0xd3a1c2b4e5f6071e;\nusing Common = import \"common.capnp\";\n\
                                struct A { place @0 :Common.Place; }\n";
const IMPORTED_SCHEMA: &str = "@0xd3a1c2b4e5f6071f;\nstruct Place { name @0 :Text; }\n";

/// A segment table that claims one segment of `words` words.
fn table_claiming(words: u32) -> String {
    let bytes = words.to_le_bytes();
    format!("printf '\\0\\0\\0\\0\\{:o}\\{:o}\\{:o}\\{:o}'", bytes[0], bytes[1], bytes[2], bytes[3])
}

/// Every message a user of the build script or of the generator can meet,
/// with the words its text must have and must not: each says what failed,
/// names what the user chose (the program, the variable or method that chose
/// it), says what to do, and holds nothing internal (the message reader's
/// checks, a library the user never called, an exception's type). Rows that
/// need the real generator use the bundled one, and are left out, saying so,
/// without it.
#[test]
fn messages_point_the_right_way() {
    struct Case {
        name: &'static str,
        run: fn(&mut Setup) -> Option<Seen>,
        fails: bool,
        present: &'static [&'static str],
        absent: &'static [&'static str],
    }
    let cases = [
        Case {
            name: "no OUT_DIR",
            run: |setup| {
                setup.command.output_path = None;
                setup.command.generator_executable(&setup.generator);
                setup.seen()
            },
            fails: true,
            present: &["no output directory: OUT_DIR is not set (or empty)"],
            absent: &[],
        },
        Case {
            name: "the output directory is a file",
            run: |setup| {
                fs::write(setup.dir.join("out"), "").unwrap();
                setup.command.generator_executable(&setup.generator);
                setup.seen()
            },
            fails: true,
            present: &["the output directory ", "/out is not a directory (a file is in the way)"],
            absent: &["dependency file"],
        },
        Case {
            name: "a file above the output directory",
            run: |setup| {
                fs::write(setup.dir.join("out"), "").unwrap();
                setup.command.output_path(setup.dir.join("out").join("deeper"));
                setup.command.generator_executable(&setup.generator);
                setup.seen()
            },
            fails: true,
            present: &["/out/deeper is not a directory (a file is in the way)"],
            absent: &[],
        },
        Case {
            name: "capnp not installed",
            run: |setup| {
                setup.command.capnp_executable("/nonexistent/capnp");
                setup.command.generator_executable(&setup.generator);
                setup.seen()
            },
            fails: true,
            present: &["cannot run the schema compiler /nonexistent/capnp: ", "apt install capnproto", "CAPNP"],
            absent: &[],
        },
        Case {
            name: "CAPNP names a missing program",
            run: |setup| {
                setup.environment.capnp = Some(PathBuf::from("/nonexistent/from-variable/capnp"));
                setup.command.generator_executable(&setup.generator);
                setup.seen()
            },
            fails: true,
            present: &["cannot run the schema compiler /nonexistent/from-variable/capnp: ", "CAPNP"],
            absent: &[],
        },
        Case {
            name: "CAPNP=/bin/false: the program and the variable that chose it",
            run: |setup| {
                setup.environment.capnp = Some(PathBuf::from("/bin/false"));
                setup.command.generator_executable(&setup.generator);
                setup.seen()
            },
            fails: true,
            present: &[
                "capnp compile failed (exit status: 1) without a message",
                "the program run was /bin/false, named by the environment variable CAPNP",
            ],
            absent: &["generator"],
        },
        Case {
            name: "no generator anywhere",
            run: |setup| setup.seen(),
            fails: true,
            present: &["the generator capnpc-tolvane was not found", "TOLVANE_PLUGIN", "cmake --install", "`bundled`"],
            absent: &[],
        },
        Case {
            name: "TOLVANE_PLUGIN names a missing program",
            run: |setup| {
                setup.environment.plugin = Some("/nonexistent/plugin".into());
                setup.seen()
            },
            fails: true,
            present: &["cannot run the generator /nonexistent/plugin: "],
            absent: &[],
        },
        Case {
            name: "TOLVANE_PLUGIN=/bin/true: the generator, not capnp's broken pipe",
            run: |setup| {
                setup.environment.plugin = Some("/bin/true".into());
                setup.seen()
            },
            fails: true,
            present: &["the generator /bin/true (named by TOLVANE_PLUGIN) ended (exit status: 0) without generating"],
            absent: &["capnp compile failed", "ipe", "signal"],
        },
        Case {
            name: "a generator that fails before it reads: the generator",
            run: |setup| {
                write_executable(&setup.generator, "#!/bin/sh\necho 'Failed: cannot start' >&2\nexit 4\n");
                setup.command.generator_executable(&setup.generator);
                setup.seen()
            },
            fails: true,
            present: &["the generator ", "/bin/tolvane-plugin (given to generator_executable) failed (exit status: 4): Failed: cannot start"],
            absent: &["capnp compile failed", "ipe"],
        },
        Case {
            name: "capnp compile fails: only its own messages",
            run: |setup| {
                fs::write(setup.dir.join("a.capnp"), "@0xd3a1c2b4e5f6071b;\nstruct {\n").unwrap();
                // As the generator says it when the request is missing.
                fake_generator(
                    &setup.generator,
                    "echo 'no request on standard input (did the schema compiler fail?)' >&2; exit 1",
                );
                setup.command.generator_executable(&setup.generator);
                setup.seen()
            },
            fails: true,
            present: &["a.capnp:3:1: error: Parse error."],
            absent: &["no request", "capnp compile failed", "generator"],
        },
        Case {
            name: "the generator fails",
            run: |setup| {
                fake_generator(&setup.generator, "echo 'warning: a warning' >&2; echo 'Failed: no room' >&2; exit 3");
                setup.command.generator_executable(&setup.generator);
                setup.seen()
            },
            fails: true,
            // The warning is a Cargo warning, not part of the error.
            present: &["(given to generator_executable) failed (exit status: 3): Failed: no room\nwarning: a warning"],
            absent: &["a warning\nFailed"],
        },
        Case {
            name: "an import nobody generates, through tolvane-build: the builder's method",
            run: |setup| {
                fs::write(setup.dir.join("a.capnp"), IMPORTING_SCHEMA).unwrap();
                fs::write(setup.dir.join("common.capnp"), IMPORTED_SCHEMA).unwrap();
                if !setup.real_generator() {
                    return None;
                }
                setup.seen()
            },
            fails: false,
            present: &[
                "warning: `a.capnp` refers to crate::common_capnp",
                "or name the crate that provides it with .crate_provides(\"CRATE\", [0xd3a1c2b4e5f6071f]) in build.rs",
            ],
            absent: &["--crate-provides"],
        },
        Case {
            name: "an import nobody generates, from the command line: the option",
            run: |setup| {
                fs::write(setup.dir.join("a.capnp"), IMPORTING_SCHEMA).unwrap();
                fs::write(setup.dir.join("common.capnp"), IMPORTED_SCHEMA).unwrap();
                let request = setup.request();
                setup.generator_command_line(&["--output", "out"], request)
            },
            fails: false,
            present: &["warning: `a.capnp` refers to crate::common_capnp", "with --crate-provides CRATE=0xd3a1c2b4e5f6071f"],
            absent: &["crate_provides("],
        },
        Case {
            name: "a module that cannot be written: one failure, one line",
            run: |setup| {
                // Not writable, for root too.
                setup.command.output_path("/sys");
                if !setup.real_generator() {
                    return None;
                }
                setup.seen()
            },
            fails: true,
            present: &["(bundled) failed (exit status: 1): Failed: could not write \"/sys/a_capnp.rs\": "],
            absent: &["\n", "could not open"],
        },
        Case {
            name: "endless zeros: no request, an empty message",
            run: |setup| {
                setup.compiler_script("exec cat /dev/zero");
                if !setup.real_generator() {
                    return None;
                }
                setup.seen()
            },
            fails: true,
            present: &["(bundled) failed (exit status: 1): Failed: standard input holds no request: the message read is empty"],
            absent: &["expected", "segment !=", "root pointer", "capnp compile"],
        },
        Case {
            name: "endless text: no request, too many segments",
            run: |setup| {
                setup.compiler_script("exec yes");
                if !setup.real_generator() {
                    return None;
                }
                setup.seen()
            },
            fails: true,
            present: &["standard input holds no request: its first bytes would be a segment table of 175704698 segments"],
            absent: &["too large", "ReaderOptions", "capnp compile"],
        },
        Case {
            name: "a request that claims more than the memory allowed",
            run: |setup| {
                setup.compiler_script(&format!("{}; exec cat /dev/zero", table_claiming(1 << 27)));
                if !setup.generator_limited(100_000) {
                    return None;
                }
                setup.seen()
            },
            fails: true,
            present: &[
                "its segment table claims 1073741832 bytes, more than the address-space limit of this process (ulimit -v), \
                 102400000 bytes",
            ],
            absent: &["bad_alloc", "unexpected", "ReaderOptions"],
        },
        Case {
            name: "out of memory while reading: what was done and how large",
            run: |setup| {
                // 75 MB, under the limit of 100 MB, but not twice.
                setup.compiler_script(&format!("{}; exec cat /dev/zero", table_claiming(0x0090_0000)));
                if !setup.generator_limited(100_000) {
                    return None;
                }
                setup.seen()
            },
            fails: true,
            present: &["Failed: out of memory reading the request of 75497480 bytes"],
            absent: &["bad_alloc", "unexpected"],
        },
        Case {
            name: "out of memory while generating: which module, and how large the request",
            run: |setup| {
                // A struct constant is a word array, held whole: some ten
                // times the 8 MB embedded.
                fs::write(setup.dir.join("large.bin"), vec![7u8; 8 << 20]).unwrap();
                let schema = "@0xd3a1c2b4e5f60723;\nstruct S { d @0 :Data; }\nconst s :S = (d = embed \"large.bin\");\n";
                fs::write(setup.dir.join("a.capnp"), schema).unwrap();
                if !setup.generator_limited(60_000) {
                    return None;
                }
                setup.seen()
            },
            fails: true,
            present: &["Failed: out of memory generating the module of \"a.capnp\" from a request of "],
            absent: &["bad_alloc", "unexpected", "calloc", "Overloaded"],
        },
        Case {
            name: "a file name that is not UTF-8: which, and at which byte",
            run: |setup| {
                fs::remove_file(setup.dir.join("a.capnp")).unwrap();
                fs::write(setup.dir.join("bad-X.capnp"), SCHEMA).unwrap();
                setup.command = CompilerCommand::new();
                let request = Command::new("capnp")
                    .args(["compile", "-o", "-", "--no-standard-import"])
                    .arg(format!("--src-prefix={}", setup.dir.display()))
                    .arg(setup.dir.join("bad-X.capnp"))
                    .output()
                    .unwrap()
                    .stdout;
                // The name's byte X, wherever it stands, made one that starts no character.
                let mut bytes = request.clone();
                for at in 0..bytes.len().saturating_sub(5) {
                    if &request[at..at + 5] == b"bad-X" {
                        bytes[at + 4] = 0xff;
                    }
                }
                fs::write(setup.dir.join("request.bin"), &bytes).unwrap();
                setup.command.output_path(setup.dir.join("out"));
                setup.compiler_script(&format!("exec cat '{}'", setup.dir.join("request.bin").display()));
                if !setup.real_generator() {
                    return None;
                }
                setup.seen()
            },
            fails: true,
            present: &["Failed: the file name \"bad-\\x{ff}…\" is not UTF-8 at byte 4"],
            absent: &["utf-8 sequence"],
        },
        Case {
            name: "a request over 64 MiB is read (a schema that embeds 65 MiB)",
            run: |setup| {
                // In an annotation of the file, which generates no text.
                fs::write(setup.dir.join("large.bin"), vec![0u8; 65 << 20]).unwrap();
                let schema = "@0xd3a1c2b4e5f60720;\nannotation blob(file) :Data;\n$blob(embed \"large.bin\");\n\
                              struct A { x @0 :UInt8; }\n";
                fs::write(setup.dir.join("a.capnp"), schema).unwrap();
                if !setup.real_generator() {
                    return None;
                }
                let seen = setup.seen();
                assert!(setup.dir.join("out").join("a_capnp.rs").is_file(), "no module for the large request");
                seen
            },
            fails: false,
            present: &[],
            absent: &["too large", "ReaderOptions"],
        },
    ];
    let mut left_out = Vec::new();
    for case in &cases {
        let mut setup = Setup::new("message", SCHEMA);
        let seen = match (case.run)(&mut setup) {
            Some(seen) => seen,
            None => {
                left_out.push(case.name);
                continue;
            }
        };
        assert_eq!(seen.failed, case.fails, "{}: {:?}", case.name, seen.text);
        for word in case.present {
            assert!(seen.text.contains(word), "{}: {:?} lacks {:?}", case.name, seen.text, word);
        }
        for word in case.absent {
            assert!(!seen.text.contains(word), "{}: {:?} has {:?}", case.name, seen.text, word);
        }
        let _ = fs::remove_dir_all(&setup.dir);
    }
    if !left_out.is_empty() {
        eprintln!("left out without the bundled generator (feature `bundled` off): {:?}", left_out);
    }
}

/// The generator's `warning: ` lines become cargo:warning directives; the
/// schema files of its dependency file are watched.
#[test]
fn warnings_become_cargo_warnings() {
    let mut setup = Setup::new("warnings", SCHEMA);
    fake_generator(&setup.generator, "echo 'warning: import \"b.capnp\" is not generated' >&2; exit 0");
    setup.command.generator_executable(&setup.generator);
    let (result, directives) = setup.run();
    result.unwrap();
    for line in ["cargo:warning=import \"b.capnp\" is not generated", "cargo:rerun-if-changed=/s/a.capnp"] {
        assert!(directives.lines().any(|directive| directive == line), "{:?} lacks {:?}", directives, line);
    }
    for variable in ["TOLVANE_PLUGIN", "CAPNP", "PATH"] {
        let line = format!("cargo:rerun-if-env-changed={}", variable);
        assert!(directives.lines().any(|directive| directive == line), "{:?} lacks {:?}", directives, line);
    }
    let _ = fs::remove_dir_all(&setup.dir);
}

/// The generator from TOLVANE_PLUGIN, else PATH, else the bundled one; a
/// warning names it when it is not the bundled one. The annotation folder is
/// the one beside the real program, also when PATH has a symbolic link to it
/// in another folder (it was then not found: "Import failed:
/// /tolvane/rust.capnp").
#[test]
fn generator_and_annotations_found() {
    let cases: &[(&str, bool, bool, Source, bool)] = &[
        // (case, TOLVANE_PLUGIN set, a link on PATH, the source, a warning)
        ("the variable", true, true, Source::Variable, true),
        ("a symbolic link on PATH", false, true, Source::Path, true),
        ("the bundled one", false, false, Source::Bundled, false),
    ];
    for (name, variable, on_path, source, warned) in cases {
        let mut setup = Setup::new("found", ANNOTATED_SCHEMA);
        let prefix = setup.dir.join("prefix");
        let program = prefix.join("bin").join("tolvane-plugin");
        fake_generator(&program, "exit 0");
        fs::create_dir_all(prefix.join("include").join("tolvane")).unwrap();
        fs::write(prefix.join("include").join("tolvane").join("rust.capnp"), ANNOTATIONS).unwrap();
        let links = setup.dir.join("links");
        fs::create_dir_all(&links).unwrap();
        #[cfg(unix)]
        std::os::unix::fs::symlink(&program, links.join(GENERATOR_PROGRAM)).unwrap();
        if *variable {
            setup.environment.plugin = Some(links.join(GENERATOR_PROGRAM).into());
        }
        if *on_path {
            setup.environment.path = Some(env::join_paths([setup.dir.join("empty"), links.clone()]).unwrap());
        }
        setup.environment.bundled = Some((program.clone(), prefix.join("include")));
        let generator = find_generator(&setup.environment).unwrap();
        assert_eq!(generator.source, *source, "{}", name);
        assert_eq!(generator.annotation_dir.as_deref(), Some(prefix.join("include").as_path()), "{}", name);
        let (result, directives) = setup.run();
        assert!(result.is_ok(), "{}: {:?}", name, result);
        assert_eq!(directives.contains("cargo:warning=tolvane-build: generating with "), *warned, "{}: {}", name, directives);
        let _ = fs::remove_dir_all(&setup.dir);
    }
}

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
fn common_folder_of_files() {
    let cases: &[(&[&str], Option<&str>)] = &[
        (&["schemas/a.capnp"], Some("schemas")),
        (&["schemas/a.capnp", "schemas/b.capnp"], Some("schemas")),
        (&["schemas/x/a.capnp", "schemas/y/b.capnp"], Some("schemas")),
        (&["/abs/s/a.capnp", "/abs/t/b.capnp"], Some("/abs")),
        (&["a.capnp", "schemas/b.capnp"], None),
        (&["a.capnp"], None),
        (&[], None),
    ];
    for (files, expected) in cases {
        assert_eq!(common_folder(files.iter().map(Path::new)), expected.map(PathBuf::from), "{:?}", files);
    }
}

/// Each listed file is included in its module, nested in its parent modules;
/// files sharing a parent share its block.
#[test]
fn module_file_nests_the_modules() {
    let list = "crate::plain_capnp\tplain_capnp.rs\n\
                crate::gen::schemas::a_capnp\tsub/a_capnp.rs\n\
                crate::elsewhere::b_capnp\tb_capnp.rs\n\
                crate::gen::schemas::c_capnp\tc_capnp.rs\n";
    let expected = "// @generated by tolvane-build: the generated modules, each where its code expects it.\n\
                    // Include this file at the crate root.\n\
                    pub mod plain_capnp {\n    include!(\"plain_capnp.rs\");\n}\n\
                    pub mod gen {\n    pub mod schemas {\n        pub mod a_capnp {\n            include!(\"sub/a_capnp.rs\");\n        }\n\
                    \x20       pub mod c_capnp {\n            include!(\"c_capnp.rs\");\n        }\n    }\n}\n\
                    pub mod elsewhere {\n    pub mod b_capnp {\n        include!(\"b_capnp.rs\");\n    }\n}\n";
    assert_eq!(module_file_text(list), expected);
}
