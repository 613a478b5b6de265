/*
 * Runs enum generation directly on nodes compiled from small schemas and checks parts of the Rust
 * text it gives back. enum_text builds a NodeView from the fixture's default context and passes
 * any generation error on; text_of turns that error into a test failure and an empty string, so
 * the searches that follow fail rather than crash. One test compares the two lines that change
 * with the generic parameters in scope; the other checks the error for an empty enumerant name.
 */
#include <gtest/gtest.h>

#include "emit/enums.h"
#include "emit/node.h"
#include "support/fixture.h"
#include "support/text_views.h"

namespace tolvane::enums_test {
namespace {

using testing::Fixture;

// The expected text names the enum Type, not the "ignored" given to the view. TRY returns
// generate_enum's error unchanged, before stringify is reached.
Result<std::string> enum_text(const Fixture& f, std::string_view name) {
    uint64_t id = f.id(name);
    return stringify(TRY(generate_enum(f.ctx(), NodeView{id, "ignored", f.ctx().model(id)})));
}

std::string text_of(const Fixture& f, std::string_view name) {
    auto text = enum_text(f, name);
    if (!text) {
        ADD_FAILURE() << name << ": " << text.error().display();
        return "";
    }
    return *text;
}

// The lines that differ between enums: the annotation function is named with
// one any-pointer argument per parameter in scope, and a keyword module name
// gets its underscore in every reference.
TEST(Enums, GenericScopeAndKeywordModuleName) {
    // Outer(T) and Inner(U) put two parameters in scope of the nested Type, so its
    // get_annotation_types is instantiated with two any_pointer::Owned arguments; the top-level
    // Type has none and is referenced bare. Both enums are named Type, and type is a Rust keyword,
    // so the module is type_.
    auto f = Fixture::compile(R"(
struct Outer(T) {
  struct Inner(U) {
    enum Type { a @0; }
  }
}
enum Type { a @0; }
)");
    struct Case {
        const char* name;
        const char* introspect;
        const char* from;
    };
    const Case cases[] = {
        {"Outer.Inner.Type",
         "    fn introspect() -> ::capnp::introspect::Type { "
         "::capnp::introspect::TypeVariant::Enum(::capnp::introspect::RawEnumSchema::new(&type_::ARENA, "
         "type_::get_annotation_types::<::capnp::any_pointer::Owned,::capnp::any_pointer::Owned>)).into() }\n",
         "    fn from(e: Type) -> Self { ::capnp::dynamic_value::Enum::new(e.into(), "
         "::capnp::introspect::RawEnumSchema::new(&type_::ARENA, "
         "type_::get_annotation_types::<::capnp::any_pointer::Owned,::capnp::any_pointer::Owned>).into()).into() }\n"},
        {"Type",
         "    fn introspect() -> ::capnp::introspect::Type { "
         "::capnp::introspect::TypeVariant::Enum(::capnp::introspect::RawEnumSchema::new(&type_::ARENA, "
         "type_::get_annotation_types)).into() }\n",
         "    fn from(e: Type) -> Self { ::capnp::dynamic_value::Enum::new(e.into(), "
         "::capnp::introspect::RawEnumSchema::new(&type_::ARENA, type_::get_annotation_types).into()).into() }\n"},
    };
    for (const auto& c : cases) {
        std::string text = text_of(f, c.name);
        // Both enums give the same body: the one enumerant a becomes A = 0.
        EXPECT_NE(text.find("pub enum Type {\n    A = 0,\n}\n"), std::string::npos) << c.name;
        EXPECT_NE(text.find(c.introspect), std::string::npos) << c.name << "\n" << text;
        EXPECT_NE(text.find(c.from), std::string::npos) << c.name << "\n" << text;
        // The leading newline makes the match start a line, so a longer name ending in type_ would
        // not satisfy it.
        EXPECT_NE(text.find("\nmod type_ {\n"), std::string::npos) << c.name;
    }
}

// An empty $Rust.name on an enumerant is an error, not an empty Rust name.
TEST(Enums, EmptyEnumerantNameIsRefused) {
    auto f = Fixture::compile(R"(
using Rust = import "rust.capnp";
enum Color { red @0 $Rust.name(""); }
)");
    auto text = enum_text(f, "Color");
    // ASSERT stops the test here, so error() below is only read from a failed result.
    ASSERT_FALSE(text.has_value());
    // The node is named by the fixture's file and its path in it.
    EXPECT_EQ(text.error().message, "\"fixture.capnp:Color\": rust.name annotation value of an enumerant must not be empty");
}

}  // namespace
}  // namespace tolvane::enums_test
