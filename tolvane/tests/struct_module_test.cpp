#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "types/literals.h"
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

// A struct whose accessors would take more text than the context's
// held_limit holds them as produced blocks: they are made when the text is
// written (a runtime root changed after the text was made shows in them and
// not in the frame), and the written text is the one held otherwise. (A
// struct G(P0..P2999) with 3,000 fields of type G held all 1.5 GB of its
// accessors, 1.8 GB of memory.)
TEST(StructModule, AProducedStructMakesItsAccessorsWhenWritten) {
    std::string params, fields;
    for (int i = 0; i < 60; ++i) {
        params += (i == 0 ? "P" : ", P") + std::to_string(i);
        fields += "  f" + std::to_string(i) + " @" + std::to_string(i) + " :G;\n";
    }
    fields += "  union { u0 @60 :G; u1 @61 :Text = \"u\"; }\n  grp :group { a @62 :List(G); }\n  d @63 :Data = \"dd\";\n";
    auto f = Fixture::compile("struct G(" + params + ") {\n" + fields + "}\n");
    uint64_t id = f.id("G");
    auto held = generate_node(f.ctx(), id, "g", 1);  // the limit of a run, 16 MiB: held
    ASSERT_TRUE(held) << held.error().display();
    GeneratorContext probe = f.ctx();
    probe.held_limit = 64 * 1024;
    auto produced = generate_node(probe, id, "g", 1);
    ASSERT_TRUE(produced) << produced.error().display();
    EXPECT_NE(*produced, *held);
    EXPECT_LT(produced->held_size() * 4, held->held_size()) << "the accessors are not held";
    const std::string held_text = text_at(*held, 0);
    EXPECT_EQ(text_at(*produced, 0), held_text);

    probe.runtime_root = "::made_when_written";
    const std::string written = text_at(*produced, 0);
    auto line_with = [&](std::string_view needle) {
        size_t at = written.find(needle);
        if (at == std::string::npos) return std::string("(no line with ") + std::string(needle) + ")";
        size_t start = written.rfind('\n', at) + 1;
        return written.substr(start, written.find('\n', at) - start);
    };
    for (const char* accessor : {"pub fn get_f0(self)", "pub fn set_f59(", "FromPointerBuilder::init_pointer(self.builder.get_pointer_field(3)", "pub fn get_d(self)",
                                 "pub fn which(self)", "0 => <crate::", "pub fn get_f7(&self)"}) {
        EXPECT_NE(line_with(accessor).find("::made_when_written"), std::string::npos) << line_with(accessor);
    }
    for (const char* frame : {"reader: ::capnp::private::layout::StructReader<'a>,",
                              "pub(crate) static RAW_SCHEMA: ::capnp::introspect::RawStructSchema"}) {
        EXPECT_NE(written.find(frame), std::string::npos) << frame;
    }
    EXPECT_NE(line_with("static DEFAULT_D").find("::made_when_written"), std::string::npos) << line_with("static DEFAULT_D");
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
