/*
 * Checks the Rust module generated for annotation declarations: each becomes a module holding an
 * ID constant and a get_type function that introspects the annotation's value type. Each test
 * compiles schema text through Fixture, looks a node up by its name, and compares the whole text
 * from generate_node with the expected text.
 */
#include <gtest/gtest.h>

#include "emit/node.h"
#include "support/fixture.h"
#include "support/text_views.h"

namespace tolvane::annotations_test {
namespace {

using testing::Fixture;

// Generates under the node's last name from the context. On failure the expectation prints the
// error, and the empty string returned makes the caller's comparison fail too, without reading a
// missing value.
std::string generated(const Fixture& f, std::string_view name) {
    uint64_t id = f.id(name);
    auto text = generate_node(f.ctx(), id, *f.ctx().get_last_name(id));
    EXPECT_TRUE(text.has_value()) << name << ": " << (text ? "" : text.error().display());
    return text ? stringify(*text) : "";
}

TEST(Annotations, ModuleWithIdAndValueType) {
    auto f = Fixture::compile(R"(
annotation myAnnotation @0xf1c0de00000000ab (struct) :Text;
annotation type @0x8000000000000001 (field) :List(UInt8);
struct Thing {}
annotation thing @0xf1c0de00000000cd (field) :Thing;
)");
    // The name type, a Rust keyword, is expected as module type_; List(UInt8) maps to
    // primitive_list of u8, and a struct type to its Owned.
    const std::pair<const char*, const char*> cases[] = {
        {"myAnnotation", R"(pub mod my_annotation {
    pub const ID: u64 = 0xf1c0de00000000ab;
    pub fn get_type() -> ::capnp::introspect::Type { <::capnp::text::Owned as ::capnp::introspect::Introspect>::introspect() }
}
)"},
        {"type", R"(pub mod type_ {
    pub const ID: u64 = 0x8000000000000001;
    pub fn get_type() -> ::capnp::introspect::Type { <::capnp::primitive_list::Owned<u8> as ::capnp::introspect::Introspect>::introspect() }
}
)"},
        // Beside the struct Thing's module thing: the annotation's is thing_.
        {"thing", R"(pub mod thing_ {
    pub const ID: u64 = 0xf1c0de00000000cd;
    pub fn get_type() -> ::capnp::introspect::Type { <crate::fixture_capnp::thing::Owned as ::capnp::introspect::Introspect>::introspect() }
}
)"},
    };
    for (const auto& [name, text] : cases) EXPECT_EQ(generated(f, name), text) << name;
}

// An annotation declared inside generic Pair(T, U) takes both parameters on get_type with Owned
// bounds, even when its own type, Bool, uses neither.
TEST(Annotations, DeclaredInsideAGenericStructTakesItsParameters) {
    auto f = Fixture::compile(R"(
struct Pair(T, U) {
  annotation first @0xf1c0de0000000001 (field) :T;
  annotation plain @0xf1c0de0000000002 (field) :Bool;
}
)");
    EXPECT_EQ(generated(f, "Pair.first"), R"(pub mod first {
    pub const ID: u64 = 0xf1c0de0000000001;
    pub fn get_type<T,U>() -> ::capnp::introspect::Type where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  { <T as ::capnp::introspect::Introspect>::introspect() }
}
)");
    EXPECT_EQ(generated(f, "Pair.plain"), R"(pub mod plain {
    pub const ID: u64 = 0xf1c0de0000000002;
    pub fn get_type<T,U>() -> ::capnp::introspect::Type where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  { <bool as ::capnp::introspect::Introspect>::introspect() }
}
)");
}

TEST(Annotations, FileOfAnnotationsHasNoBlankLines) {
    auto f = Fixture::compile(R"(
annotation a @0xf1c0de0000000001 (field) :Void;
annotation b @0xf1c0de0000000002 (field) :Float64;
)");
    // The empty name stands for the whole file here: its annotation modules follow one another
    // with no blank line between them.
    EXPECT_EQ(generated(f, ""), R"(pub mod a {
    pub const ID: u64 = 0xf1c0de0000000001;
    pub fn get_type() -> ::capnp::introspect::Type { <() as ::capnp::introspect::Introspect>::introspect() }
}
pub mod b {
    pub const ID: u64 = 0xf1c0de0000000002;
    pub fn get_type() -> ::capnp::introspect::Type { <f64 as ::capnp::introspect::Introspect>::introspect() }
}
)");
}

}  // namespace
}  // namespace tolvane::annotations_test
