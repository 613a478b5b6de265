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

/// Every error of a run, with the words its text must have and must not:
/// each says what failed and what to do, and `{:?}` prints the same text.
#[test]
fn errors_say_what_to_do() {
    type Arrange = fn(&mut Setup);
    let cases: &[(&str, &str, Arrange, &[&str], &[&str])] = &[
        (
            "no OUT_DIR",
            SCHEMA,
            |setup| {
                setup.command.output_path = None;
                setup.command.generator_executable(&setup.generator);
            },
            &["no output directory: OUT_DIR is not set (or empty)"],
            &[],
        ),
        (
            "the output directory is a file",
            SCHEMA,
            |setup| {
                fs::write(setup.dir.join("out"), "").unwrap();
                setup.command.generator_executable(&setup.generator);
            },
            &["the output directory ", "/out is not a directory (a file is in the way)"],
            &["dependency file"],
        ),
        (
            "a file above the output directory",
            SCHEMA,
            |setup| {
                fs::write(setup.dir.join("out"), "").unwrap();
                setup.command.output_path(setup.dir.join("out").join("deeper"));
                setup.command.generator_executable(&setup.generator);
            },
            &["/out/deeper is not a directory (a file is in the way)"],
            &[],
        ),
        (
            "capnp not installed",
            SCHEMA,
            |setup| {
                setup.command.capnp_executable("/nonexistent/capnp");
                setup.command.generator_executable(&setup.generator);
            },
            &["cannot run the schema compiler /nonexistent/capnp: ", "apt install capnproto", "CAPNP"],
            &[],
        ),
        (
            "CAPNP names a missing program",
            SCHEMA,
            |setup| {
                setup.environment.capnp = Some(PathBuf::from("/nonexistent/from-variable/capnp"));
                setup.command.generator_executable(&setup.generator);
            },
            &["cannot run the schema compiler /nonexistent/from-variable/capnp: ", "CAPNP"],
            &[],
        ),
        (
            "no generator anywhere",
            SCHEMA,
            |_| {},
            &["the generator capnpc-tolvane was not found", "TOLVANE_PLUGIN", "cmake --install", "`bundled`"],
            &[],
        ),
        (
            "TOLVANE_PLUGIN names a missing program",
            SCHEMA,
            |setup| setup.environment.plugin = Some("/nonexistent/plugin".into()),
            &["cannot run the generator /nonexistent/plugin: "],
            &[],
        ),
        (
            "capnp compile fails: only its own messages",
            "@0xd3a1c2b4e5f6071b;\nstruct {\n",
            |setup| {
                // As the generator says it when the request is missing.
                fake_generator(
                    &setup.generator,
                    "echo 'no request on standard input (did the schema compiler fail?)' >&2; exit 1",
                );
                setup.command.generator_executable(&setup.generator);
            },
            &["a.capnp:3:1: error: Parse error."],
            &["no request", "capnp compile failed", "generator"],
        ),
        (
            "the generator fails",
            SCHEMA,
            |setup| {
                fake_generator(&setup.generator, "echo 'warning: a warning' >&2; echo 'Failed: no room' >&2; exit 3");
                setup.command.generator_executable(&setup.generator);
            },
            &["the generator failed (exit status: 3): Failed: no room"],
            &["a warning"],
        ),
    ];
    for (name, schema, arrange, present, absent) in cases {
        let mut setup = Setup::new("error", schema);
        arrange(&mut setup);
        let (result, _) = setup.run();
        let error = match result {
            Err(error) => error,
            Ok(()) => panic!("{}: the run succeeded", name),
        };
        let text = error.to_string();
        assert_eq!(format!("{:?}", error), text, "{}: Debug differs from Display", name);
        for word in *present {
            assert!(text.contains(word), "{}: {:?} lacks {:?}", name, text, word);
        }
        for word in *absent {
            assert!(!text.contains(word), "{}: {:?} has {:?}", name, text, word);
        }
        let _ = fs::remove_dir_all(&setup.dir);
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
