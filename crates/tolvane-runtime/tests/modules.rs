//! The runtime's modules form layers: no module reaches itself again through
//! the `crate::` paths the modules name, and the data layer (the wire
//! format, messages, and the list, blob and pointer types over them) reaches
//! no capability, dynamic-value or RPC module. Generated modules included in
//! the crate name the runtime as `::capnp` and are not read here.

use std::collections::{BTreeMap, BTreeSet};
use std::path::Path;

const DATA_LAYER: &[&str] = &[
    "private::arena",
    "private::layout",
    "message",
    "serialize",
    "traits",
    "any_pointer",
    "text",
    "data",
    "primitive_list",
    "enum_list",
    "struct_list",
    "text_list",
    "data_list",
    "list_list",
];

/// Modules above the data layer: these, the modules inside them, and every
/// `dynamic_` module.
const ABOVE_DATA: &[&str] = &["capability", "private::capability", "rpc"];

fn above_data(module: &str) -> bool {
    module.starts_with("dynamic_")
        || ABOVE_DATA.iter().any(|above| module == *above || module.strip_prefix(above).map_or(false, |r| r.starts_with("::")))
}

/// Every module of `src/`, by path (`private::layout`), with its text.
fn modules(dir: &Path, prefix: &[String], found: &mut BTreeMap<String, String>) {
    for entry in std::fs::read_dir(dir).expect("src/ is readable") {
        let path = entry.expect("a directory entry").path();
        let stem = path.file_stem().unwrap().to_string_lossy().into_owned();
        if path.is_dir() {
            let mut inner = prefix.to_vec();
            inner.push(stem);
            modules(&path, &inner, found);
        } else if path.extension().map_or(false, |e| e == "rs") {
            let mut name = prefix.to_vec();
            if stem != "lib" && stem != "mod" {
                name.push(stem);
            }
            found.insert(name.join("::"), std::fs::read_to_string(&path).expect("a readable source file"));
        }
    }
}

/// The paths after each `crate::` in `text`, with `crate::a::{b, c::d}`
/// giving `a::b` and `a::c::d`; comments are skipped.
fn crate_paths(text: &str) -> Vec<String> {
    let code: String = text.lines().map(|l| l.split("//").next().unwrap_or("")).collect::<Vec<_>>().join("\n");
    let is_path = |c: char| c.is_ascii_alphanumeric() || c == '_' || c == ':';
    let mut paths = Vec::new();
    for (at, _) in code.match_indices("crate::") {
        if code[..at].ends_with(|c: char| c.is_ascii_alphanumeric() || c == '_') {
            continue;
        }
        let rest = &code[at + "crate::".len()..];
        let head: String = rest.chars().take_while(|&c| is_path(c)).collect();
        match rest[head.len()..].strip_prefix('{') {
            Some(group) => {
                let group = &group[..group.find('}').unwrap_or(group.len())];
                for item in group.split(',') {
                    let item: String = item.trim().chars().take_while(|&c| is_path(c)).collect();
                    paths.push(format!("{head}{item}"));
                }
            }
            None => paths.push(head),
        }
    }
    paths
}

/// The module a path names or lies in: its longest prefix that is a module.
fn module_of<'m>(path: &str, modules: &'m BTreeMap<String, String>) -> Option<&'m str> {
    let parts: Vec<&str> = path.trim_end_matches(':').split("::").collect();
    (1..=parts.len()).rev().find_map(|n| modules.get_key_value(&parts[..n].join("::")).map(|(k, _)| k.as_str()))
}

fn edges(modules: &BTreeMap<String, String>) -> BTreeMap<&str, BTreeSet<&str>> {
    modules
        .iter()
        .map(|(name, text)| {
            let targets =
                crate_paths(text).iter().filter_map(|p| module_of(p, modules)).filter(|t| t != name && !t.is_empty()).collect();
            (name.as_str(), targets)
        })
        .collect()
}

/// The modules `from` reaches, itself not counted unless a path leads back.
fn reached<'m>(from: &'m str, edges: &BTreeMap<&'m str, BTreeSet<&'m str>>) -> BTreeSet<&'m str> {
    let mut seen = BTreeSet::new();
    let mut todo: Vec<&str> = edges[from].iter().copied().collect();
    while let Some(m) = todo.pop() {
        if seen.insert(m) {
            todo.extend(edges.get(m).into_iter().flatten().copied());
        }
    }
    seen
}

fn runtime_edges() -> (BTreeMap<String, String>, Vec<(String, Vec<String>)>) {
    let mut found = BTreeMap::new();
    modules(&Path::new(env!("CARGO_MANIFEST_DIR")).join("src"), &[], &mut found);
    let edges = edges(&found);
    let listed = edges.iter().map(|(m, t)| (m.to_string(), t.iter().map(|s| s.to_string()).collect())).collect();
    (found, listed)
}

#[test]
fn paths_are_read_as_modules() {
    let (found, _) = runtime_edges();
    let text = "use crate::private::layout::{PointerReader, StructSize};\n\
                use crate::{data, text, Error}; // crate::dynamic_value\n\
                fn f() -> crate::message::Reader { a_crate::serialize::x() }";
    let named: BTreeSet<&str> = crate_paths(text).iter().filter_map(|p| module_of(p, &found)).collect();
    assert_eq!(named, ["data", "message", "private::layout", "text"].into_iter().collect());
}

#[test]
fn no_module_reaches_itself() {
    let (found, listed) = runtime_edges();
    let edges = edges(&found);
    let circles: Vec<String> = edges
        .keys()
        .filter(|m| reached(m, &edges).contains(*m))
        .map(|m| format!("{m} -> {:?}", edges[m]))
        .collect();
    assert!(circles.is_empty(), "modules in a circle:\n{}\nevery edge: {listed:#?}", circles.join("\n"));
}

#[test]
fn the_data_layer_reaches_no_capability_dynamic_or_rpc_module() {
    let (found, _) = runtime_edges();
    let edges = edges(&found);
    let mut wrong = Vec::new();
    for &m in DATA_LAYER {
        assert!(edges.contains_key(m), "the data layer names {m}, which is not a module of the crate");
        for target in reached(m, &edges) {
            if above_data(target) {
                wrong.push(format!("{m} reaches {target}"));
            }
        }
    }
    assert!(wrong.is_empty(), "{}", wrong.join("\n"));
}
