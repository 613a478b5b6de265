#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "types/literals.h"
#include "emit/deferred.h"
#include "emit/node.h"
#include "support/expected_text.h"
#include "support/fixture.h"
#include "support/programs.h"
#include "support/text_checks.h"
#include "support/text_views.h"

namespace tolvane::struct_module_test {
namespace {

using testing::expect_in_order;
using testing::Fixture;

// The text of a node as the frame generates it, with the word lines of every
// word array shown as one "..." line (the words belong to the array's own tests).
std::string module_text(const Fixture& f, std::string_view name) {
    uint64_t id = f.id(name);
    auto text = generate_node(f.ctx(), id, *f.ctx().get_last_name(id));
    EXPECT_TRUE(text.has_value()) << name << ": " << (text ? "" : text.error().display());
    if (!text) return "";
    std::istringstream lines(stringify(*text));
    std::string out, current;
    bool in_words = false;
    while (std::getline(lines, current)) {
        bool is_word = current.find("::capnp::word(") != std::string::npos;
        if (is_word && !in_words) out += current.substr(0, current.find_first_not_of(' ')) + "...\n";
        if (!is_word) out += current + "\n";
        in_words = is_word;
    }
    return out;
}

// A struct whose accessors would take too much text to hold is written field
// by field as its text is written: the text is the one held otherwise. Every
// struct of the type-check schemas and the vesk-package schemas is streamed
// here (a limit of 0) and compared with its held text.
TEST(StructModule, StreamedAccessorsAreTheHeldOnes) {
    std::vector<std::filesystem::path> dirs = {testing::source_dir() / "schemas"};
    for (const auto& entry : std::filesystem::directory_iterator(testing::source_dir() / "tests/typecheck/schemas")) {
        if (entry.is_directory()) dirs.push_back(entry.path());
    }
    size_t streamed_structs = 0;
    for (const auto& dir : dirs) {
        SCOPED_TRACE(dir.native());
        std::map<std::string, std::string> files;
        std::vector<std::string> requested;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() != ".capnp" || entry.path().filename() == "rust.capnp") continue;
            files[entry.path().filename()] = testing::read_file(entry.path());
            requested.push_back(entry.path().filename());
        }
        auto f = Fixture::from_request(testing::compile_request(files, requested));
        for (auto file : f.request().getRequestedFiles()) {
            const NodeView view{file.getId(), "file", f.ctx().model(file.getId())};
            auto declarations = inner_modules(f.ctx(), view);
            ASSERT_TRUE(declarations) << declarations.error().display();
            for (const auto& declaration : *declarations) {
                SCOPED_TRACE(std::string(declaration.name));
                auto held = generate_node(f.ctx(), declaration.id, declaration.name, 1);
                ASSERT_TRUE(held) << held.error().display();
                DeferredParts parts(0);
                auto marked = generate_node(f.ctx(), declaration.id, declaration.name, 1, &parts);
                ASSERT_TRUE(marked) << marked.error().display();
                std::string streamed;
                auto written = parts.write(*marked, 0, streamed, [](std::string&) {});
                ASSERT_TRUE(written) << written.error().display();
                EXPECT_EQ(streamed, text_at(*held, 0));
                if (!parts.empty()) ++streamed_structs;
            }
        }
    }
    EXPECT_GT(streamed_structs, 20u);
}

// The text a streamed struct holds is its frame: no accessor of a field is in
// it until it is written. (A struct G(P0..P2999) with 3,000 fields of type G
// held all 1.5 GB of its accessors, 1.8 GB of memory.)
TEST(StructModule, AStreamedStructHoldsNoAccessorOfItsFields) {
    std::string params, fields;
    for (int i = 0; i < 60; ++i) {
        params += (i == 0 ? "P" : ", P") + std::to_string(i);
        fields += "  f" + std::to_string(i) + " @" + std::to_string(i) + " :G;\n";
    }
    auto f = Fixture::compile("struct G(" + params + ") {\n" + fields + "}\n");
    uint64_t id = f.id("G");
    auto held = generate_node(f.ctx(), id, "g", 1);
    ASSERT_TRUE(held) << held.error().display();
    DeferredParts parts;  // the limit of a run: 16 MiB
    auto marked = generate_node(f.ctx(), id, "g", 1, &parts);
    ASSERT_TRUE(marked);
    EXPECT_TRUE(parts.empty()) << "60 fields of 60 parameters are held";
    DeferredParts small(64 * 1024);
    marked = generate_node(f.ctx(), id, "g", 1, &small);
    ASSERT_TRUE(marked);
    EXPECT_FALSE(small.empty());
    std::string frame = stringify(*marked), written;
    ASSERT_TRUE(small.write(*marked, 0, written, [](std::string&) {}));
    EXPECT_EQ(written, stringify(*held));
    for (const char* accessor : {"pub fn get_f0(", "pub fn set_f59(", "pub fn init_f7(", "pub fn has_f3("}) {
        SCOPED_TRACE(accessor);
        EXPECT_EQ(frame.find(accessor), std::string::npos);
        EXPECT_NE(written.find(accessor), std::string::npos);
    }
    EXPECT_LT(frame.size() * 2, written.size());
}

TEST(StructModule, UnionReExportWhichFunctionsAndEnumPlacement) {
    auto f = Fixture::compile(R"(
struct Shape {
  name @0 :Text = "anon";
  union {
    foo @1 :Void;
    barBaz @2 :Text = "b";
  }
  tail @3 :Data = "d";
}
)");
    std::string text = module_text(f, "Shape");
    EXPECT_TRUE(text.starts_with("\npub mod shape {\n    pub use self::Which::{Foo,BarBaz};\n\n    #[derive(Copy, Clone)]\n"))
        << text;
    // Union members are read through `which` only; they still get setters and has-tests.
    for (const char* absent : {"get_foo", "get_bar_baz", "has_foo"}) {
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    }
    expect_in_order(text, {
        // The reader impl: non-union getters and has-tests in field order, then `which`.
        "    impl <'a,> Reader<'a,>  {\n",
        "        pub fn get_name(self) -> ",
        "        pub fn has_name(&self) -> bool {\n",
        "        pub fn has_bar_baz(&self) -> bool {\n",
        "        pub fn get_tail(self) -> ",
        "        pub fn has_tail(&self) -> bool {\n",
        "        pub fn which(self) -> ::core::result::Result<WhichReader<'a,>, ::capnp::NotInSchema> {\n",
        "    pub struct Builder<'a> ",
        // The builder impl: getter, setters, has-test per field, then `which`.
        "        pub fn get_name(self) -> ",
        "        pub fn set_name(&mut self, ",
        "        pub fn has_name(&self) -> bool {\n",
        "        pub fn set_foo(&mut self, _value: ())  {\n",
        "        pub fn set_bar_baz(&mut self, ",
        "        pub fn has_bar_baz(&self) -> bool {\n",
        "        pub fn get_tail(self) -> ",
        "        pub fn has_tail(&self) -> bool {\n",
        "        pub fn which(self) -> ::core::result::Result<WhichBuilder<'a,>, ::capnp::NotInSchema> {\n",
        // Non-union defaults in field order, then the union's.
        "        pub(crate) static MEMBERS_BY_NAME : &[u16] = &[2,1,0,3];\n",
        "        pub(crate) static DEFAULT_NAME: [::capnp::Word; 2] = [\n",
        "        pub(crate) static DEFAULT_TAIL: [::capnp::Word; 2] = [\n",
        "        pub(crate) static DEFAULT_BAR_BAZ: [::capnp::Word; 2] = [\n",
        "        pub(crate) const TYPE_ID: u64 = ",
        // The which-enum list after the private module: the enum, then both aliases.
        "    }\n    pub enum Which<A0> {\n",
        "    pub type WhichReader<'a,> = ",
        "    pub type WhichBuilder<'a,> = ",
    });
    EXPECT_TRUE(text.ends_with("    pub type WhichBuilder<'a,> = Which<::capnp::Result<::capnp::text::Builder<'a>>>;\n}\n"));
    // The whole module (word lines elided), the enum's members and the aliases'
    // types among them.
    testing::expect_file_text("struct_module/union_re_export_which_functions_and_enum_placement.rs", text);
}

TEST(StructModule, ReaderImplTakesALifetimeOnlyWithPointerFields) {
    auto f = Fixture::compile(R"(
enum Color { red @0; }
struct Empty {}
interface Cap {}
struct Numbers { a @0 :Void; b @1 :Bool; c @2 :Int8; d @3 :UInt64; e @4 :Float32; f @5 :Float64; g @6 :Color; }
struct HasText { a @0 :Bool; t @1 :Text; }
struct HasData { d @0 :Data; }
struct HasList { l @0 :List(Bool); }
struct HasStruct { s @0 :Empty; }
struct HasInterface { i @0 :Cap; }
struct HasAnyPointer { p @0 :AnyPointer; }
struct HasGroup { g :group { b @0 :Bool; } }
struct InUnion { union { a @0 :Bool; t @1 :Text; } }
)");
    const std::string with_lifetime = "\n    impl <'a,> Reader<'a,>  {\n";
    const std::string without = "\n    impl <> Reader<'_,>  {\n";
    const std::pair<const char*, const std::string*> cases[] = {
        {"Empty", &without},
        {"Numbers", &without},
        {"HasText", &with_lifetime},
        {"HasData", &with_lifetime},
        {"HasList", &with_lifetime},
        {"HasStruct", &with_lifetime},
        {"HasInterface", &with_lifetime},
        {"HasAnyPointer", &with_lifetime},
        {"HasGroup", &with_lifetime},
        {"InUnion", &with_lifetime},
    };
    for (const auto& [name, impl_line] : cases) {
        std::string text = module_text(f, name);
        EXPECT_NE(text.find(*impl_line), std::string::npos) << name << "\n" << text;
        // The builder impl line never changes.
        EXPECT_NE(text.find("\n    impl <'a,> Builder<'a,>  {\n"), std::string::npos) << name;
    }
}

TEST(StructModule, NestedDeclarationsThenGroupsAfterTheWhichEnums) {
    auto f = Fixture::compile(R"(
struct Outer {
  a @0 :Bool;
  first :group { x @1 :Bool; }
  struct Inner {}
  annotation note @0xf1c0de0000000001 (field) :Void;
  second :group { y @2 :Bool; }
  union { u @3 :Void; v @4 :Void; }
}
)");
    std::string text = module_text(f, "Outer");
    expect_in_order(text, {
        "\n    impl <'a,> Reader<'a,>  {\n",
        "\n    mod _private {\n",
        "\n    }\n    pub enum Which {\n",
        "\n    pub type WhichReader = Which;\n    pub type WhichBuilder = Which;\n\n    pub mod inner {\n",
        "\n    pub mod note {\n",
        "\n\n    pub mod first {\n",
        "\n\n    pub mod second {\n",
    });
    // A group gets a complete module of its own, made by the same arm.
    expect_in_order(text, {
        "\n    pub mod first {\n",
        "\n        pub struct Owned(());\n",
        "\n        impl <> Reader<'_,>  {\n",
        "\n        pub struct Pipeline { _typeless: ::capnp::any_pointer::Pipeline }\n",
        "\n        mod _private {\n",
        "\n            pub(crate) const TYPE_ID: u64 = ",
    });
    EXPECT_TRUE(text.ends_with("            pub(crate) const TYPE_ID: u64 = " + format_u64(f.id("Outer.second")) +
                               ";\n        }\n    }\n}\n"))
        << text;
    testing::expect_file_text("struct_module/nested_declarations_then_groups_after_the_which_enums.rs", text);
}

TEST(StructModule, GenericFormsCarryTheParameters) {
    auto f = Fixture::compile(R"(
struct Holder(T, U) {
  value @0 :T;
  inner :group { x @1 :U; }
  struct Nested { n @0 :T; }
}
struct One(T) { value @0 :T; }
)");
    // The whole modules (word lines elided): the Owned marker, the reader, builder
    // and pipeline structs and impls all carry <T,U>; nested structs and groups
    // inherit the parameters; one parameter has a phantom type without a tuple.
    testing::ExpectedTexts texts;
    texts.add("Holder", module_text(f, "Holder"));
    texts.add("One", module_text(f, "One"));
    texts.expect_file("struct_module/generic_forms_carry_the_parameters.rs");
}

TEST(StructModule, FieldErrorEndsTheNode) {
    auto f = Fixture::compile(R"(
using Rust = import "rust.capnp";
struct Bad { fine @0 :Text; count @1 :Int32 $Rust.option; }
struct Outer { inner :group { count @0 :Int32 $Rust.option; } }
)");
    const Error expected = Error::failed(
        "$Rust.option annotation only supported on pointer fields (support for optional interfaces isn't "
        "implemented yet)");
    for (const char* name : {"Bad", "Outer", ""}) {
        uint64_t id = f.id(name);
        EXPECT_EQ(generate_node(f.ctx(), id, *f.ctx().get_last_name(id)), std::unexpected(expected)) << name;
    }
}

}  // namespace
}  // namespace tolvane::struct_module_test
