#include <gtest/gtest.h>

#include "codegen/introspection.h"
#include "codegen/node.h"
#include "pointer_constants.h"
#include "support/fixture.h"

namespace tolvane {
namespace {

using testing::Fixture;

Result<std::string> enum_text(const Fixture& f, std::string_view name) {
    TextList output;
    TextList nested;
    uint64_t id = f.id(name);
    NodeArm arm{f.ctx(), id, "ignored", f.ctx().node(id), output, nested, 0};
    TRY_VOID(generate_enum(arm));
    return stringify(FormattedText(std::move(output)));
}

// The private module's first two items come from the word-array and
// annotation-type emitters; the enum only places them.
std::string private_items(const Fixture& f, std::string_view name) {
    auto node = f.node(name);
    auto words = node_word_array_declaration(f.ctx(), "ENCODED_NODE", node, true);
    auto annotations = generate_get_annotation_types(f.ctx(), node);
    EXPECT_TRUE(words && annotations);
    if (!words || !annotations) return "";
    return stringify(indent(std::vector<FormattedText>{*words, *annotations}));
}

std::string text_of(const Fixture& f, std::string_view name) {
    auto text = enum_text(f, name);
    if (!text) {
        ADD_FAILURE() << name << ": " << text.error().display();
        return "";
    }
    return *text;
}

TEST(Enums, PlainEnumWithRenamedEnumerant) {
    auto f = Fixture::compile(R"(
using Rust = import "rust.capnp";
enum Color @0x9eb32e19f86ee174 {
  red @0;
  dataType @1;
  third @2 $Rust.name("renamed");
}
)");
    EXPECT_EQ(text_of(f, "Color"), R"(
#[repr(u16)]
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Color {
    Red = 0,
    DataType = 1,
    Renamed = 2,
}

impl ::capnp::introspect::Introspect for Color {
    fn introspect() -> ::capnp::introspect::Type { ::capnp::introspect::TypeVariant::Enum(::capnp::introspect::RawEnumSchema::new(&color::ARENA, color::get_annotation_types)).into() }
}
impl ::core::convert::From<Color> for ::capnp::dynamic_value::Reader<'_> {
    fn from(e: Color) -> Self { ::capnp::dynamic_value::Enum::new(e.into(), ::capnp::introspect::RawEnumSchema::new(&color::ARENA, color::get_annotation_types).into()).into() }
}
impl ::core::convert::TryFrom<u16> for Color {
    type Error = ::capnp::NotInSchema;
    fn try_from(value: u16) -> ::core::result::Result<Self, <Color as ::core::convert::TryFrom<u16>>::Error> {
        match value {
            0 => ::core::result::Result::Ok(Self::Red),
            1 => ::core::result::Result::Ok(Self::DataType),
            2 => ::core::result::Result::Ok(Self::Renamed),
            n => ::core::result::Result::Err(::capnp::NotInSchema(n)),
        }
    }
}
impl From<Color> for u16 {
    #[inline]
    fn from(x: Color) -> u16 { x as u16 }
}
impl ::capnp::traits::HasTypeId for Color {
    const TYPE_ID: u64 = 0x9eb3_2e19_f86e_e174u64;
}
mod color {
)" + private_items(f, "Color") +
                                      R"(    pub(crate) static ARENA: ::capnp::private::arena::GeneratedCodeArena = ::capnp::private::arena::GeneratedCodeArena::new(&ENCODED_NODE);
}
)");
}

TEST(Enums, EmptyEnumHasNoReprAndOnlyTheCatchAllArm) {
    auto f = Fixture::compile("enum Nothing @0xa000000000000001 {}\n");
    EXPECT_EQ(text_of(f, "Nothing"), R"(
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Nothing {
}

impl ::capnp::introspect::Introspect for Nothing {
    fn introspect() -> ::capnp::introspect::Type { ::capnp::introspect::TypeVariant::Enum(::capnp::introspect::RawEnumSchema::new(&nothing::ARENA, nothing::get_annotation_types)).into() }
}
impl ::core::convert::From<Nothing> for ::capnp::dynamic_value::Reader<'_> {
    fn from(e: Nothing) -> Self { ::capnp::dynamic_value::Enum::new(e.into(), ::capnp::introspect::RawEnumSchema::new(&nothing::ARENA, nothing::get_annotation_types).into()).into() }
}
impl ::core::convert::TryFrom<u16> for Nothing {
    type Error = ::capnp::NotInSchema;
    fn try_from(value: u16) -> ::core::result::Result<Self, <Nothing as ::core::convert::TryFrom<u16>>::Error> {
        match value {
            n => ::core::result::Result::Err(::capnp::NotInSchema(n)),
        }
    }
}
impl From<Nothing> for u16 {
    #[inline]
    fn from(x: Nothing) -> u16 { x as u16 }
}
impl ::capnp::traits::HasTypeId for Nothing {
    const TYPE_ID: u64 = 0xa000_0000_0000_0001u64;
}
mod nothing {
)" + private_items(f, "Nothing") +
                                        R"(    pub(crate) static ARENA: ::capnp::private::arena::GeneratedCodeArena = ::capnp::private::arena::GeneratedCodeArena::new(&ENCODED_NODE);
}
)");
}

// The lines that differ between enums: the annotation function is named with
// one any-pointer argument per parameter in scope, and a keyword module name
// gets its underscore in every reference.
TEST(Enums, GenericScopeAndKeywordModuleName) {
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
        EXPECT_NE(text.find("pub enum Type {\n    A = 0,\n}\n"), std::string::npos) << c.name;
        EXPECT_NE(text.find(c.introspect), std::string::npos) << c.name << "\n" << text;
        EXPECT_NE(text.find(c.from), std::string::npos) << c.name << "\n" << text;
        EXPECT_NE(text.find("\nmod type_ {\n"), std::string::npos) << c.name;
    }
}

TEST(Enums, EmptyEnumerantNameIsRefused) {
    auto f = Fixture::compile(R"(
using Rust = import "rust.capnp";
enum Color { red @0 $Rust.name(""); }
)");
    auto text = enum_text(f, "Color");
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().message, "rust.name annotation value of an enumerant must not be empty");
}

}  // namespace
}  // namespace tolvane
