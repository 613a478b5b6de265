/*
 * Tests how GeneratorContext maps schema files and nodes to Rust module paths, and which inputs it
 * refuses. Each test compiles schema text into a request with compile_request. It then either
 * wraps the request in a Fixture and queries module paths, last names and parents through ctx(),
 * or calls GeneratorContext::build directly so the returned error can be compared. The optional
 * default parent module and the map from file ids to crates are the two build inputs the tests
 * vary alongside the schema's own annotations.
 */
#include "model/context.h"

#include <gtest/gtest.h>

#include "support/fixture.h"
#include "tolvane/code_generation_command.h"

namespace tolvane::context_test {
namespace {

using testing::compile_request;
using testing::Fixture;

// Looks a declaration up by its dotted name in the fixture and returns its full module path; the
// empty name selects the file node itself, whose path is the file's root module.
std::string path_of(const Fixture& f, std::string_view name) { return f.ctx().get_qualified_module(f.id(name)); }

// Each case compiles one file holding struct S, then checks the file's root module and S's module
// beneath it. For "c++.capnp", each '+' and the '.' become '_', giving "c___capnp". A leading
// digit, as in "1x", gets a '_' in front. Only the last path component counts, so "sub/-lead"
// yields "_lead".
TEST(Context, RootModulesOfFileNamesThatAreNotIdentifiersAreMadeIdentifiers) {
    // Only the module path changes; the output file keeps the name it had (a.b_capnp.rs).
    struct Case {
        std::string file;
        std::string root;
    };
    const std::vector<Case> cases = {
        {"plain.capnp", "crate::plain_capnp"},
        {"my-file.capnp", "crate::my_file_capnp"},
        {"a.b.capnp", "crate::a_b_capnp"},
        {"1x.capnp", "crate::_1x_capnp"},
        {"c++.capnp", "crate::c___capnp"},
        {"sub/-lead.capnp", "crate::_lead_capnp"},
        {"ünïcode.capnp", "crate::ünïcode_capnp"},
        {"with space.capnp", "crate::with_space_capnp"},
        {"٣digit.capnp", "crate::_٣digit_capnp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The file id is written in the schema text, so every case compiles independently of the
        // file name.
        auto f = Fixture::from_request(compile_request({{c.file, "@0xe5b3d2c1a0f90001;\nstruct S {}\n"}}, {c.file}));
        EXPECT_EQ(path_of(f, ""), c.root);
        // The struct's module is its name in snake case under the root, so S becomes s.
        EXPECT_EQ(path_of(f, "S"), c.root + "::s");
    }
    // An import is named the same way where its types are used.
    auto f = Fixture::from_request(compile_request(
        {{"dep.v2.capnp", "@0xe5b3d2c1a0f90002;\nstruct T {}\n"},
         {"main.capnp", "@0xe5b3d2c1a0f90003;\nusing D = import \"dep.v2.capnp\";\nstruct U { t @0 :D.T; }\n"}},
        {"main.capnp"}));
    // The import's id is the one declared in dep.v2.capnp's header, so it is looked up directly
    // rather than through the fixture's names; the dots of "dep.v2" become underscores as in a
    // requested file.
    EXPECT_EQ(f.ctx().get_qualified_module(0xe5b3d2c1a0f90002), "crate::dep_v2_capnp");
}

// Nested structs, groups, constants and interfaces become snake-case modules under their parent.
// An enum keeps its name as written, and a name that is a Rust keyword, such as type, takes a
// trailing '_'.
TEST(Context, ModulePathsFollowNestingGroupsAndNameKinds) {
    auto f = Fixture::compile(R"(
struct Person {
  enum Kind { a @0; }
  homeAddress :group { street @0 :Text; }
  struct Type {}
  const maxAge :UInt8 = 3;
  interface Talker {}
}
)", "foo-bar.capnp");
    EXPECT_EQ(path_of(f, ""), "crate::foo_bar_capnp");
    EXPECT_EQ(path_of(f, "Person"), "crate::foo_bar_capnp::person");
    EXPECT_EQ(path_of(f, "Person.Kind"), "crate::foo_bar_capnp::person::Kind");
    EXPECT_EQ(path_of(f, "Person.homeAddress"), "crate::foo_bar_capnp::person::home_address");
    EXPECT_EQ(path_of(f, "Person.Type"), "crate::foo_bar_capnp::person::type_");
    EXPECT_EQ(path_of(f, "Person.maxAge"), "crate::foo_bar_capnp::person::max_age");
    EXPECT_EQ(path_of(f, "Person.Talker"), "crate::foo_bar_capnp::person::talker");
    // get_last_name yields the node's final name segment, here the enum's unchanged name.
    EXPECT_EQ(*f.ctx().get_last_name(f.id("Person.Kind")), "Kind");
    EXPECT_EQ(f.ctx().node_parents.at(f.id("Person.Kind")), f.id("Person"));
    // The file node is the root of the parent map, so its parent is recorded as 0.
    EXPECT_EQ(f.ctx().node_parents.at(f.id("")), 0u);
}

// Without a file name, Fixture::compile produces fixture_capnp. The file-level
// parentModule("a::b") is inserted between crate and that module. A rust.name replaces the
// declared name before casing, so renamedInner becomes renamed_inner, while the renamed enum keeps
// "Sort" as written.
TEST(Context, NameAnnotationsAndParentModules) {
    auto f = Fixture::compile(R"(
using Rust = import "rust.capnp";
$Rust.parentModule("a::b");
struct Outer {
  struct Inner $Rust.name("renamedInner") {}
  enum Kind $Rust.name("Sort") { x @0; }
}
)");
    EXPECT_EQ(path_of(f, ""), "crate::a::b::fixture_capnp");
    EXPECT_EQ(path_of(f, "Outer.Inner"), "crate::a::b::fixture_capnp::outer::renamed_inner");
    EXPECT_EQ(path_of(f, "Outer.Kind"), "crate::a::b::fixture_capnp::outer::Sort");
}

// The second argument of from_request is the default parent module, placed between crate and the
// file module.
TEST(Context, DefaultParentModuleAndItsReplacement) {
    std::string plain = compile_request({{"p.capnp", "@0xa8cc0ea4f3b7a1c1;\nstruct S {}\n"}}, {"p.capnp"});
    auto f = Fixture::from_request(plain, {"generated", "x"});
    EXPECT_EQ(path_of(f, "S"), "crate::generated::x::p_capnp::s");

    // This file carries two parentModule annotations. The result shows "a::b", the later one, in
    // force.
    std::string annotated = compile_request(
        {{"q.capnp", "@0xa8cc0ea4f3b7a1c2;\nusing Rust = import \"rust.capnp\";\n"
                     "$Rust.parentModule(\"one\");\n$Rust.parentModule(\"a::b\");\nstruct S {}\n"}},
        {"q.capnp"});
    // An annotated file ignores the default "generated" entirely rather than nesting under it.
    auto g = Fixture::from_request(annotated, {"generated"});
    EXPECT_EQ(path_of(g, "S"), "crate::a::b::q_capnp::s");
}

// Paths of imported files, first built locally, then provided by another crate through the map
// from file id to crate name.
TEST(Context, ImportsAndCratesThatProvideThem) {
    std::map<std::string, std::string> files = {
        {"dep-file.capnp", "@0xa8cc0ea4f3b7a1c3;\nstruct Shared { struct Deep {} }\n"},
        {"main.capnp", "@0xa8cc0ea4f3b7a1c4;\nusing D = import \"dep-file.capnp\";\nstruct Uses { s @0 :D.Shared; }\n"},
    };
    std::string request = compile_request(files, {"main.capnp"});
    auto local = Fixture::from_request(request);
    uint64_t deep = 0;
    // Shared is found by display name among all nodes of the request; deep stays 0 if none
    // matches, which the ASSERT_NE below catches.
    for (auto node : local.request().getNodes()) {
        if (std::string_view(node.getDisplayName().cStr()) == "dep-file.capnp:Shared") deep = node.getId();
    }
    ASSERT_NE(deep, 0u);
    EXPECT_EQ(local.ctx().get_qualified_module(deep), "crate::dep_file_capnp::shared");

    // With dep-file.capnp's id mapped to "foo", its paths start at ::foo and skip the default
    // parent module, while the requested main.capnp still gets crate::ignored.
    auto provided = Fixture::from_request(request, {"ignored"}, {{0xa8cc0ea4f3b7a1c3ULL, "foo"}});
    EXPECT_EQ(provided.ctx().get_qualified_module(deep), "::foo::dep_file_capnp::shared");
    EXPECT_EQ(path_of(provided, "Uses"), "crate::ignored::main_capnp::uses");
}

// A request for a.capnp alone carries the nodes of c.capnp, which a.capnp
// reaches only through an alias in its import b.capnp: c.capnp is placed as
// an import is, by its name, under the default scope or its crate.
TEST(Context, FilesReachedOnlyThroughAnAliasArePlacedAsImports) {
    std::map<std::string, std::string> files = {
        {"c.capnp", "@0xa8cc0ea4f3b7a1d1;\nstruct Cs { v @0 :Int32; }\n"},
        {"b.capnp", "@0xa8cc0ea4f3b7a1d2;\nusing Cs = import \"c.capnp\".Cs;\nstruct Bs { c @0 :Cs; }\n"},
        {"a.capnp", "@0xa8cc0ea4f3b7a1d3;\nusing B = import \"b.capnp\";\nstruct As { viaAlias @0 :B.Cs; }\n"},
    };
    std::string request = compile_request(files, {"a.capnp"});
    auto alone = Fixture::from_request(request);
    uint64_t cs = 0;
    for (auto node : alone.request().getNodes()) {
        if (std::string_view(node.getDisplayName().cStr()) == "c.capnp:Cs") cs = node.getId();
    }
    ASSERT_NE(cs, 0u);
    struct Case {
        std::vector<std::string> parent_module;
        std::map<uint64_t, std::string> crates;
        const char* cs_path;
        const char* as_path;
    };
    // The cases cover no default module, a default "gen", and c.capnp's id mapped to crate
    // "other". Only c.capnp's path moves to ::other; a.capnp stays under crate::gen.
    const Case cases[] = {
        {{}, {}, "crate::c_capnp::cs", "crate::a_capnp::as_"},
        {{"gen"}, {}, "crate::gen::c_capnp::cs", "crate::gen::a_capnp::as_"},
        {{"gen"}, {{0xa8cc0ea4f3b7a1d1ULL, "other"}}, "::other::c_capnp::cs", "crate::gen::a_capnp::as_"},
    };
    for (const auto& c : cases) {
        auto f = Fixture::from_request(request, c.parent_module, c.crates);
        EXPECT_EQ(f.ctx().get_qualified_module(cs), c.cs_path);
        EXPECT_EQ(path_of(f, "As"), c.as_path);
    }
}

// A rust.name that empties the name of a node or group is refused.
TEST(Context, EmptyNameAnnotationsAreRefused) {
    struct Case {
        const char* schema;
        std::string message;
    };
    // The message names the declaration, the file first.
    const std::string node = "rust.name annotation value of a node must not be empty";
    const std::string field = "rust.name annotation value of a field must not be empty";
    const Case cases[] = {
        {"struct S $Rust.name(\"\") {}", "\"e.capnp:S\": " + node},
        {"struct S { struct T $Rust.name(\"\") {} }", "\"e.capnp:S.T\": " + node},
        {"enum E $Rust.name(\"\") { a @0; }", "\"e.capnp:E\": " + node},
        {"interface I $Rust.name(\"\") {}", "\"e.capnp:I\": " + node},
        {"const c :Int32 = 1 $Rust.name(\"\");", "\"e.capnp:c\": " + node},
        {"annotation a (struct) :Int32 $Rust.name(\"\");", "\"e.capnp:a\": " + node},
        {"$Rust.name(\"\");", "\"e.capnp\": " + node},
        {"struct S { g :group $Rust.name(\"\") { x @0 :Int32; } }", "\"e.capnp:S\": " + field},
        {"struct S { u :union $Rust.name(\"\") { x @0 :Int32; y @1 :Void; } }", "\"e.capnp:S\": " + field},
    };
    for (const auto& c : cases) {
        std::string request = compile_request(
            {{"e.capnp", std::string("@0xa8cc0ea4f3b7a1d4;\nusing Rust = import \"rust.capnp\";\n") + c.schema + "\n"}},
            {"e.capnp"});
        // Built without the Fixture, so the failing result can be inspected; the empty arguments
        // mean no default parent module and no crates.
        auto message = RequestMessage::from_bytes(request);
        ASSERT_TRUE(message);
        auto built = GeneratorContext::build((*message)->root(), {}, {});
        ASSERT_FALSE(built) << c.schema;
        EXPECT_EQ(built.error(), Error::failed(c.message)) << c.schema;
    }
}

// Type parameters in one scope that Rust would spell alike would be one
// parameter declared twice: refused, naming the declarations and the names.
TEST(Context, TypeParametersSpelledAlikeInOneScopeAreRefused) {
    struct Case {
        const char* schema;
        const char* message;  // empty: accepted
    };
    // "type" and "type_" collide because the keyword type is spelled type_. A parameter of a
    // nested struct or of a method collides with the same spelling in an enclosing scope. A
    // method's implicit $Params struct is reported as the declaring node.
    const Case cases[] = {
        {"struct S(T, T) {}",
         "\"p.capnp:S\" has the generic parameters \"T\" and \"T\", which would both be the type parameter T: "
         "rename one of them"},
        {"struct S(type, type_) {}",
         "\"p.capnp:S\" has the generic parameters \"type\" and \"type_\", which would both be the type parameter "
         "type_: rename one of them"},
        {"struct A(T) { struct B(T) { t @0 :T; } }",
         "\"p.capnp:A.B\" declares the generic parameter \"T\" inside \"p.capnp:A\", which declares \"T\": both would "
         "be the type parameter T: rename one of them"},
        {"struct A(Reader) { g :group { h :group { x @0 :Void; } } struct B(Reader_) {} }",
         "\"p.capnp:A.B\" declares the generic parameter \"Reader_\" inside \"p.capnp:A\", which declares \"Reader\": "
         "both would be the type parameter Reader_: rename one of them"},
        {"interface I(T) { m @0 [T] (t :T) -> (); }",
         "\"p.capnp:I.m$Params\" declares the generic parameter \"T\" inside \"p.capnp:I\", which declares \"T\": "
         "both would be the type parameter T: rename one of them"},
        // Apart: siblings, and names that differ once spelled.
        {"struct A(T) {} struct B(T) {} struct C(U) { struct D(V) {} struct E(V) {} }", ""},
        {"struct S(Self, self, Self_x) {}", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema);
        std::string request =
            compile_request({{"p.capnp", std::string("@0xa8cc0ea4f3b7a1d5;\n") + c.schema + "\n"}}, {"p.capnp"});
        auto message = RequestMessage::from_bytes(request);
        ASSERT_TRUE(message);
        auto built = GeneratorContext::build((*message)->root(), {}, {});
        // An empty expected message marks a case that must build.
        if (*c.message == '\0') {
            EXPECT_TRUE(built) << built.error().display();
        } else {
            ASSERT_FALSE(built);
            EXPECT_EQ(built.error(), Error::failed(c.message));
        }
    }
}

// An annotation whose module would be written like another declaration's in
// its scope takes a "_" after its name; one without such a neighbour, and
// the declarations themselves, keep theirs.
TEST(Context, AnnotationsBesideADeclarationOfTheirModuleNameAreSeparated) {
    auto f = Fixture::compile(R"(
interface Persistent {}
annotation persistent(interface) :Void;
struct CategoryInfo {}
annotation categoryInfo(struct) :CategoryInfo;
enum Color { red @0; }
annotation color(enum) :Void;
struct Type {}
annotation type(struct) :Void;
const limit :UInt8 = 1;
annotation limit2(struct) :Void;
annotation alone(struct) :Void;
struct Holder {
  info :group { x @0 :UInt8; }
  annotation holder(struct) :Void;
  struct Inner {}
  annotation inner(struct) :Void;
}
interface Store {
  get @0 () -> ();
  annotation getParams(method) :Void;
  annotation getResults2(method) :Void;
}
)");
    struct Case {
        const char* name;
        const char* path;
    };
    // An annotation takes '_' only when a neighbour in its scope would get the same module. Type's
    // module is type_, so annotation type becomes type__. Holder.holder keeps its name because
    // Holder's own module is the scope above. getParams collides with the implicit params module
    // of method get.
    const Case cases[] = {
        {"Persistent", "crate::fixture_capnp::persistent"},
        {"persistent", "crate::fixture_capnp::persistent_"},
        {"CategoryInfo", "crate::fixture_capnp::category_info"},
        {"categoryInfo", "crate::fixture_capnp::category_info_"},
        {"Color", "crate::fixture_capnp::Color"},  // its private module is color
        {"color", "crate::fixture_capnp::color_"},
        {"Type", "crate::fixture_capnp::type_"},
        {"type", "crate::fixture_capnp::type__"},
        {"limit2", "crate::fixture_capnp::limit2"},
        {"alone", "crate::fixture_capnp::alone"},
        {"Holder.holder", "crate::fixture_capnp::holder::holder"},  // its own module is one level up
        {"Holder.inner", "crate::fixture_capnp::holder::inner_"},
        {"Store.getParams", "crate::fixture_capnp::store::get_params_"},
        {"Store.getResults2", "crate::fixture_capnp::store::get_results2"},
    };
    for (const auto& c : cases) EXPECT_EQ(path_of(f, c.name), c.path) << c.name;
    // The separating '_' is part of the node's last name as well, not only of its path.
    EXPECT_EQ(*f.ctx().get_last_name(f.id("persistent")), "persistent_");
}

// The implicit structs of a method live in their interface's module, under
// the method's name; a named parameter struct keeps its own module.
TEST(Context, MethodStructsHaveTheInterfaceAsParentAndAModuleInsideIt) {
    auto f = Fixture::compile(R"(
using Rust = import "rust.capnp";
struct Named {}
interface Api $Rust.name("renamedApi") {
  call @0 (x :Int32) -> (y :Int32);
  type @1 Named -> ();
}
)");
    // Methods are indexed in declaration order: 0 is call, 1 is type.
    auto methods = f.node("Api").getInterface().getMethods();
    auto call = methods[0];
    // The implicit param and result structs have the interface as parent, and their modules sit
    // inside the interface's renamed module, named after the method.
    EXPECT_EQ(f.ctx().node_parents.at(call.getParamStructType()), f.id("Api"));
    EXPECT_EQ(f.ctx().node_parents.at(call.getResultStructType()), f.id("Api"));
    EXPECT_EQ(f.ctx().get_qualified_module(call.getParamStructType()), "crate::fixture_capnp::renamed_api::call_params");
    EXPECT_EQ(f.ctx().get_qualified_module(call.getResultStructType()), "crate::fixture_capnp::renamed_api::call_results");
    auto type = methods[1];
    // A method taking the named struct Named reuses that struct's own module. Its implicit results
    // struct still goes under the interface as type_results.
    EXPECT_EQ(f.ctx().get_qualified_module(type.getParamStructType()), "crate::fixture_capnp::named");
    EXPECT_EQ(f.ctx().get_qualified_module(type.getResultStructType()), "crate::fixture_capnp::renamed_api::type_results");
}

TEST(Context, ParentModuleValueMustBeText) {
    // The request compiles, but the annotation with the parentModule id has an Int32 value.
    std::string bytes = compile_request({{"t.capnp", "@0xa8cc0ea4f3b7a1c5;\n"
                                                     "annotation notText @0xabee386cd1450364 (struct) :Int32;\n"
                                                     "struct S $notText(3) {}\n"}},
                                        {"t.capnp"});
    auto message = RequestMessage::from_bytes(bytes);
    ASSERT_TRUE(message);
    // The mistyped annotation sits on a struct, not on the file, yet building the whole request
    // fails.
    auto built = GeneratorContext::build((*message)->root(), {}, {});
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), Error::failed("expected rust.parentModule annotation value to be of type Text"));
}

TEST(Context, ParentModuleSplitsAtDoubleColons) {
    auto f = Fixture::compile(R"(
using Rust = import "rust.capnp";
struct S $Rust.name("x") {}
)");
    // get_parent_module reads any text annotation; the rust.name one stands in.
    auto annotation = f.node("S").getAnnotations()[0];
    // A value without "::" yields a single segment.
    EXPECT_EQ(*get_parent_module(annotation), (std::vector<std::string>{"x"}));
}

// Each segment of a parent module is pasted into every type path of the file:
// only what rustc takes as a module's name passes, from the annotation and
// from the command alike, and the error names the value and why.
TEST(Context, ParentModulesThatAreNotPathsOfModuleNamesAreRefused) {
    const std::string not_identifier = ", which is not an identifier";
    // Builds the message for words that stay invalid as module names even in raw form. The bare
    // word is passed in, so "r#crate" is reported as crate.
    auto never_a_module = [](const char* name) {
        return std::string(", which cannot be a module's name (a path starts at the crate root already, and ") + name +
               " cannot be a raw identifier either)";
    };
    struct Case {
        std::string value;
        std::string segment;  // the one refused; empty: accepted
        std::string fault;
    };
    // Each case holds the full value, the first refused segment and the reason. Segments are split
    // at "::", so "a:b" stays one segment and is refused whole.
    const std::vector<Case> cases = {
        {"a {} pub fn evil() {} pub mod b", "a {} pub fn evil() {} pub mod b", not_identifier},
        {"a::b {} pub fn evil() {} pub mod c", "b {} pub fn evil() {} pub mod c", not_identifier},
        {"a::b;\\nfn x", "b;\\nfn x", not_identifier},  // a line break, as the schema writes it
        {"a:b", "a:b", not_identifier},
        {"a::b-c", "b-c", not_identifier},
        {"a::1b", "1b", not_identifier},
        {"a::x\u00b2", "x\u00b2", not_identifier},
        {"r#", "r#", not_identifier},
        {"r#1a", "r#1a", not_identifier},
        {"::a", "", ""},  // an empty segment, refused with its own message below
        // Keywords of every edition, and the words that name no module.
        {"type::a", "type", ", a keyword: write it r#type"},
        {"a::async", "async", ", a keyword: write it r#async"},
        {"crate::a", "crate", never_a_module("crate")},
        {"a::self", "self", never_a_module("self")},
        {"super::a", "super", never_a_module("super")},
        {"a::Self", "Self", never_a_module("Self")},
        {"a::r#crate", "r#crate", never_a_module("crate")},
        {"_", "_", ", which names nothing"},
        {"a::r#_", "r#_", ", which names nothing"},
        // What rustc takes: identifiers of any script, raw identifiers, and
        // words of the old table that rustc does not reserve.
        {"a::b_2::_c", "", ""},
        {"\u043c\u043e\u0434\u0443\u043b\u044c::donn\u00e9es", "", ""},
        {"r#type::r#async::r#foo", "", ""},
        {"be::once::pure::union::macro_rules", "", ""},
        {"gen::a", "", ""},  // reserved from 2024 on, a name before
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::string request = compile_request(
            {{"p.capnp", "@0xa8cc0ea4f3b7a1c6;\nusing Rust = import \"rust.capnp\";\n$Rust.parentModule(\"" + c.value +
                             "\");\nstruct S {}\n"}},
            {"p.capnp"});
        auto message = RequestMessage::from_bytes(request);
        ASSERT_TRUE(message);
        auto annotated = GeneratorContext::build((*message)->root(), {}, {});
        // The text as the annotation holds it (the schema's escapes undone).
        std::string value = c.value;
        // The schema source writes "\n" as an escape. Both strings are converted to a real line
        // break so they match the text the annotation actually holds.
        for (size_t at; (at = value.find("\\n")) != std::string::npos;) value.replace(at, 2, "\n");
        std::string segment = c.segment;
        for (size_t at; (at = segment.find("\\n")) != std::string::npos;) segment.replace(at, 2, "\n");
        // parse_module_path is the check applied to a value given as an option rather than as an
        // annotation.
        auto from_option = parse_module_path(value);
        // A leading "::" produces an empty first segment, reported with its own message. From the
        // option, it is only required to fail.
        if (value.starts_with("::")) {
            ASSERT_FALSE(annotated);
            EXPECT_EQ(annotated.error(), Error::failed("rust.parentModule: empty segment in module path `::a`"));
            ASSERT_FALSE(from_option);
            continue;
        }
        // Accepted values appear unchanged in the generated path, raw identifiers included, so
        // "r#type::r#async::r#foo" becomes crate::r#type::r#async::r#foo::p_capnp.
        if (segment.empty()) {
            ASSERT_TRUE(annotated) << annotated.error().display();
            EXPECT_TRUE(from_option) << from_option.error().display();
            // Generated paths carry the segments as written.
            EXPECT_EQ(annotated->get_qualified_module((*message)->root().getRequestedFiles()[0].getId()),
                      "crate::" + value + "::p_capnp");
            continue;
        }
        // The annotation's error is this text prefixed with "rust.parentModule: ", while the
        // option's error is the bare text.
        std::string refused = "module path " + quote(value) + " has the segment " + quote(segment) + c.fault;
        ASSERT_FALSE(annotated);
        EXPECT_EQ(annotated.error(), Error::failed("rust.parentModule: " + refused));
        ASSERT_FALSE(from_option);
        EXPECT_EQ(from_option.error(), Error::failed(refused));
        // A default parent module given as segments is checked too.
        auto built = GeneratorContext::build((*message)->root(), {"ok", segment}, {});
        ASSERT_FALSE(built);
        EXPECT_EQ(built.error(), Error::failed("the default parent module has the segment " + quote(segment) + c.fault));
    }
}

}  // namespace
}  // namespace tolvane::context_test
