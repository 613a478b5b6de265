/*
 * Tests the getter emitter: hex formatting of 64-bit values, primitive data-field reads with
 * default masks, the mask text derived from a schema default, and the full getter text for each
 * field kind. Most tests compile a schema through the Fixture, pick a field by struct and field
 * name, run getter_text for a side (Reader or Builder) and a form (Function or Expression), and
 * compare the result type, body and optional default declaration with expected Rust text. Failure
 * cases check that the exact Error comes back through the expected result rather than partial
 * text.
 */
#include "emit/getters.h"
#include "types/literals.h"

#include <gtest/gtest.h>

#include <capnp/message.h>

#include <functional>

#include "support/edit_request.h"
#include "support/fixture.h"
#include "support/text_views.h"

namespace tolvane::getters_test {
namespace {

using testing::Fixture;

// format_u64 splits the hex digits into groups of four counted from the right, joined by
// underscores, with no zero padding: 0x12345 has five digits, so it becomes "1" then "2345"; 0
// stays "0x0".
TEST(Getters, FormatU64GroupsHexDigitsInFours) {
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0x0"},
        {0xab, "0xab"},
        {0x1234, "0x1234"},
        {0x12345, "0x1_2345"},
        {0x9eb32e19f86ee174, "0x9eb3_2e19_f86e_e174"},
        {0xffffffffffffffff, "0xffff_ffff_ffff_ffff"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(format_u64(value), text) << value;
}

// The default text decides the call: exactly "0" gives the plain get_data_field read, and any
// other text switches to the _mask variant with the text passed through verbatim. The f32 case
// uses the same number prim_default gives for -0.0 below, so a negative-zero default is masked.
TEST(Getters, PrimitiveCaseMasksOnlyNonZeroDefaults) {
    EXPECT_EQ(primitive_case("i8", "reader", 3, "0"), "self.reader.get_data_field::<i8>(3)");
    EXPECT_EQ(primitive_case("i8", "builder", 3, "-1"), "self.builder.get_data_field_mask::<i8>(3, -1)");
    EXPECT_EQ(primitive_case("f32", "reader", 0, "2147483648"), "self.reader.get_data_field_mask::<f32>(0, 2147483648)");
}

// prim_default yields an expected optional: nullopt when the default is all-zero (false, 0, +0.0),
// so no mask is needed, else the mask text. Integers print as plain decimal; floats print as their
// bit pattern with a u32/u64 suffix, which is why -0.0 gets a mask even though it compares equal
// to +0.0.
TEST(Getters, PrimDefaultGivesTheMaskTextOfEachKind) {
    struct Case {
        const char* what;
        // Writes one default into a fresh schema::Value.
        std::function<void(schema::Value::Builder)> set;
        // The expected mask; nullopt means the getter reads without a mask.
        std::optional<std::string> mask;
    };
    const Case cases[] = {
        {"bool false", [](auto v) { v.setBool(false); }, std::nullopt},
        {"bool true", [](auto v) { v.setBool(true); }, "true"},
        {"int8 0", [](auto v) { v.setInt8(0); }, std::nullopt},
        {"int8 -1", [](auto v) { v.setInt8(-1); }, "-1"},
        {"int64 min", [](auto v) { v.setInt64(INT64_MIN); }, "-9223372036854775808"},
        {"uint16", [](auto v) { v.setUint16(65535); }, "65535"},
        {"uint64 max", [](auto v) { v.setUint64(UINT64_MAX); }, "18446744073709551615"},
        {"float32 +0", [](auto v) { v.setFloat32(0.0f); }, std::nullopt},
        {"float32 -0", [](auto v) { v.setFloat32(-0.0f); }, "2147483648u32"},
        {"float32 1", [](auto v) { v.setFloat32(1.0f); }, "1065353216u32"},
        {"float64 +0", [](auto v) { v.setFloat64(0.0); }, std::nullopt},
        {"float64 1", [](auto v) { v.setFloat64(1.0); }, "4607182418800017408u64"},
    };
    // Each case builds its own message so no value leaks from one case into the next.
    for (const auto& c : cases) {
        capnp::MallocMessageBuilder message;
        auto value = message.initRoot<schema::Value>();
        c.set(value);
        auto mask = prim_default(value.asReader());
        // The outer expected must succeed before its inner optional is compared.
        ASSERT_TRUE(mask.has_value()) << c.what;
        EXPECT_EQ(*mask, c.mask) << c.what;
    }
}

// Void, text, enum and struct values carry no primitive bits, and each is refused with the same
// fixed message.
TEST(Getters, PrimDefaultRefusesNonPrimitiveValues) {
    const std::function<void(schema::Value::Builder)> setters[] = {
        [](auto v) { v.setVoid(); },
        [](auto v) { v.setText("x"); },
        [](auto v) { v.setEnum(1); },
        [](auto v) { v.initStruct(); },
    };
    for (const auto& set : setters) {
        capnp::MallocMessageBuilder message;
        auto value = message.initRoot<schema::Value>();
        set(value);
        EXPECT_EQ(prim_default(value.asReader()),
                  fail("Non-primitive value found where primitive was expected."));
    }
}

constexpr std::string_view SCHEMA = R"(
using Rust = import "rust.capnp";
struct Point { x @0 :Int32; }
enum Color { red @0; green @1; }
interface Svc {}
struct Foo {
  nothing @0 :Void;
  flag @1 :Bool;
  flagOn @2 :Bool = true;
  small @3 :Int8 = -1;
  count @4 :UInt32;
  ratio @5 :Float32 = 1.0;
  big @6 :Float64 = 1.5;
  negZero @7 :Float32 = -0.0;
  color @8 :Color;
  shade @9 :Color = green;
  name @10 :Text;
  label @11 :Text = "hi";
  blob @12 :Data;
  nums @13 :List(Int32);
  point @14 :Point;
  maybePoint @15 :Point $Rust.option;
  svc @16 :Svc;
  any @17 :AnyPointer;
  maybeAny @18 :AnyPointer $Rust.option;
  grp :group { a @19 :Int32; }
  fooBar @20 :List(UInt8) = [2, 3] $Rust.name("smallPrimes");
}
struct Gen(T) {
  value @0 :T;
  maybeValue @1 :T $Rust.option;
  grp :group { t @2 :T; }
}
)";

// One accessor of the table: its result type and body text.
struct GetterCase {
    const char* structure;
    const char* field;
    // Return-type text as emitted; empty for a Void getter in function form.
    const char* type;
    // Expected body, compared after stringify, trailing newline included.
    const char* body;
};

// Runs getter_text for every case on one side and form; the ASSERT stops at the first case that
// fails and prints the error's display text.
void expect_getters(const Fixture& f, const std::vector<GetterCase>& cases, Side side, GetterForm form) {
    for (const auto& c : cases) {
        // The label names struct, field, side and form so a failure points to the exact table
        // entry.
        std::string what = std::string(c.structure) + "." + c.field + " " + std::string(layout_member(side)) +
                           (form == GetterForm::Function ? " function" : " expression");
        auto text = getter_text(f.ctx(), f.field(c.structure, c.field), side, form);
        ASSERT_TRUE(text.has_value()) << what << ": " << text.error().display();
        EXPECT_EQ(text->type, c.type) << what;
        EXPECT_EQ(stringify(text->body), c.body) << what;
    }
}

// In the reader form, an enum read is wrapped in TryFrom to give a NotInSchema result, and shade's
// default green is masked as 1. Pointer reads pass None, or Some of the _private default array
// when the field has one. Option fields test for a null pointer first. Groups convert with into(),
// and generic pointers go through T's Owned reader.
TEST(Getters, ReaderFunctionFormOfEveryFieldKind) {
    auto f = Fixture::compile(SCHEMA, "getters.capnp");
    expect_getters(f, {
        {"Foo", "nothing", "", "\n"},
        {"Foo", "flag", "-> bool", "self.reader.get_bool_field(0)\n"},
        {"Foo", "flagOn", "-> bool", "self.reader.get_bool_field_mask(1, true)\n"},
        {"Foo", "small", "-> i8", "self.reader.get_data_field_mask::<i8>(1, -1)\n"},
        {"Foo", "count", "-> u32", "self.reader.get_data_field::<u32>(1)\n"},
        {"Foo", "ratio", "-> f32", "self.reader.get_data_field_mask::<f32>(2, 1065353216)\n"},
        {"Foo", "big", "-> f64", "self.reader.get_data_field_mask::<f64>(2, 4609434218613702656)\n"},
        {"Foo", "negZero", "-> f32", "self.reader.get_data_field_mask::<f32>(3, 2147483648)\n"},
        {"Foo", "color", "-> ::core::result::Result<crate::getters_capnp::Color,::capnp::NotInSchema>",
         "::core::convert::TryFrom::try_from(self.reader.get_data_field::<u16>(1))\n"},
        {"Foo", "shade", "-> ::core::result::Result<crate::getters_capnp::Color,::capnp::NotInSchema>",
         "::core::convert::TryFrom::try_from(self.reader.get_data_field_mask::<u16>(12, 1))\n"},
        {"Foo", "name", "-> ::capnp::Result<::capnp::text::Reader<'a>>",
         "::capnp::traits::FromPointerReader::get_from_pointer(&self.reader.get_pointer_field(0), ::core::option::Option::None)\n"},
        {"Foo", "label", "-> ::capnp::Result<::capnp::text::Reader<'a>>",
         "::capnp::traits::FromPointerReader::get_from_pointer(&self.reader.get_pointer_field(1), ::core::option::Option::Some(&_private::DEFAULT_LABEL[..]))\n"},
        {"Foo", "blob", "-> ::capnp::Result<::capnp::data::Reader<'a>>",
         "::capnp::traits::FromPointerReader::get_from_pointer(&self.reader.get_pointer_field(2), ::core::option::Option::None)\n"},
        {"Foo", "nums", "-> ::capnp::Result<::capnp::primitive_list::Reader<'a,i32>>",
         "::capnp::traits::FromPointerReader::get_from_pointer(&self.reader.get_pointer_field(3), ::core::option::Option::None)\n"},
        {"Foo", "point", "-> ::capnp::Result<crate::getters_capnp::point::Reader<'a>>",
         "::capnp::traits::FromPointerReader::get_from_pointer(&self.reader.get_pointer_field(4), ::core::option::Option::None)\n"},
        {"Foo", "maybePoint", "-> ::capnp::Result<Option<crate::getters_capnp::point::Reader<'a>>>", R"(if self.reader.is_pointer_field_null(5) {
    core::result::Result::Ok(core::option::Option::None)
} else {
    ::capnp::traits::FromPointerReader::get_from_pointer(&self.reader.get_pointer_field(5), ::core::option::Option::None).map(::core::option::Option::Some)
}
)"},
        {"Foo", "svc", "-> ::capnp::Result<crate::getters_capnp::svc::Client>",
         "match self.reader.get_pointer_field(6).get_capability() { ::core::result::Result::Ok(c) => ::core::result::Result::Ok(::capnp::capability::FromClientHook::new(c)), ::core::result::Result::Err(e) => ::core::result::Result::Err(e)}\n"},
        {"Foo", "any", "-> ::capnp::any_pointer::Reader<'a>", "::capnp::any_pointer::Reader::new(self.reader.get_pointer_field(7))\n"},
        {"Foo", "maybeAny", "-> Option<::capnp::any_pointer::Reader<'a>>", R"(if self.reader.is_pointer_field_null(8) {
    ::core::option::Option::None
} else {
    ::core::option::Option::Some(::capnp::any_pointer::Reader::new(self.reader.get_pointer_field(8)))
}
)"},
        {"Foo", "grp", "-> crate::getters_capnp::foo::grp::Reader<'a>", "self.reader.into()\n"},
        {"Foo", "fooBar", "-> ::capnp::Result<::capnp::primitive_list::Reader<'a,u8>>",
         "::capnp::traits::FromPointerReader::get_from_pointer(&self.reader.get_pointer_field(9), ::core::option::Option::Some(&_private::DEFAULT_SMALL_PRIMES[..]))\n"},
        {"Gen", "value", "-> ::capnp::Result<<T as ::capnp::traits::Owned>::Reader<'a>>",
         "::capnp::traits::FromPointerReader::get_from_pointer(&self.reader.get_pointer_field(0), ::core::option::Option::None)\n"},
        {"Gen", "maybeValue", "-> ::capnp::Result<Option<<T as ::capnp::traits::Owned>::Reader<'a>>>", R"(if self.reader.is_pointer_field_null(1) {
    core::result::Result::Ok(core::option::Option::None)
} else {
    ::capnp::traits::FromPointerReader::get_from_pointer(&self.reader.get_pointer_field(1), ::core::option::Option::None).map(::core::option::Option::Some)
}
)"},
        {"Gen", "grp", "-> crate::getters_capnp::gen_::grp::Reader<'a,T>", "self.reader.into()\n"},
    }, Side::Reader, GetterForm::Function);
}

// The builder reads through its own member; pointers are fetched without a borrow.
TEST(Getters, BuilderFunctionForm) {
    // The builder passes get_pointer_field by value to FromPointerBuilder, where the reader passes
    // a reference to FromPointerReader; the primitive and enum masks are the same as on the reader
    // side.
    auto f = Fixture::compile(SCHEMA, "getters.capnp");
    expect_getters(f, {
        {"Foo", "nothing", "", "\n"},
        {"Foo", "flagOn", "-> bool", "self.builder.get_bool_field_mask(1, true)\n"},
        {"Foo", "small", "-> i8", "self.builder.get_data_field_mask::<i8>(1, -1)\n"},
        {"Foo", "shade", "-> ::core::result::Result<crate::getters_capnp::Color,::capnp::NotInSchema>",
         "::core::convert::TryFrom::try_from(self.builder.get_data_field_mask::<u16>(12, 1))\n"},
        {"Foo", "label", "-> ::capnp::Result<::capnp::text::Builder<'a>>",
         "::capnp::traits::FromPointerBuilder::get_from_pointer(self.builder.get_pointer_field(1), ::core::option::Option::Some(&_private::DEFAULT_LABEL[..]))\n"},
        {"Foo", "point", "-> ::capnp::Result<crate::getters_capnp::point::Builder<'a>>",
         "::capnp::traits::FromPointerBuilder::get_from_pointer(self.builder.get_pointer_field(4), ::core::option::Option::None)\n"},
        {"Foo", "maybePoint", "-> ::capnp::Result<Option<crate::getters_capnp::point::Builder<'a>>>", R"(if self.builder.is_pointer_field_null(5) {
    core::result::Result::Ok(core::option::Option::None)
} else {
    ::capnp::traits::FromPointerBuilder::get_from_pointer(self.builder.get_pointer_field(5), ::core::option::Option::None).map(::core::option::Option::Some)
}
)"},
        {"Foo", "svc", "-> ::capnp::Result<crate::getters_capnp::svc::Client>",
         "match self.builder.get_pointer_field(6).get_capability() { ::core::result::Result::Ok(c) => ::core::result::Result::Ok(::capnp::capability::FromClientHook::new(c)), ::core::result::Result::Err(e) => ::core::result::Result::Err(e)}\n"},
        {"Foo", "any", "-> ::capnp::any_pointer::Builder<'a>", "::capnp::any_pointer::Builder::new(self.builder.get_pointer_field(7))\n"},
        {"Foo", "grp", "-> crate::getters_capnp::foo::grp::Builder<'a>", "self.builder.into()\n"},
        {"Gen", "value", "-> ::capnp::Result<<T as ::capnp::traits::Owned>::Builder<'a>>",
         "::capnp::traits::FromPointerBuilder::get_from_pointer(self.builder.get_pointer_field(0), ::core::option::Option::None)\n"},
        {"Gen", "grp", "-> crate::getters_capnp::gen_::grp::Builder<'a,T>", "self.builder.into()\n"},
    }, Side::Builder, GetterForm::Function);
}

// The expression form keeps the plain type, unit included, and spells the unit value.
TEST(Getters, ExpressionForm) {
    // The expression form drops the "-> " prefix, keeps Void as the type "()", and gives "()" as
    // its body where the function form gives an empty body.
    auto f = Fixture::compile(SCHEMA, "getters.capnp");
    expect_getters(f, {
        {"Foo", "nothing", "()", "()\n"},
        {"Foo", "count", "u32", "self.reader.get_data_field::<u32>(1)\n"},
        {"Foo", "color", "::core::result::Result<crate::getters_capnp::Color,::capnp::NotInSchema>",
         "::core::convert::TryFrom::try_from(self.reader.get_data_field::<u16>(1))\n"},
        {"Foo", "maybeAny", "Option<::capnp::any_pointer::Reader<'a>>", R"(if self.reader.is_pointer_field_null(8) {
    ::core::option::Option::None
} else {
    ::core::option::Option::Some(::capnp::any_pointer::Reader::new(self.reader.get_pointer_field(8)))
}
)"},
        {"Gen", "grp", "crate::getters_capnp::gen_::grp::Reader<'a,T>", "self.reader.into()\n"},
    }, Side::Reader, GetterForm::Expression);
    // The builder side spells Void the same way in expression form.
    expect_getters(f, {{"Foo", "nothing", "()", "()\n"}}, Side::Builder, GetterForm::Expression);
}

// A pointer field with an explicit default gets a static word array declaration in default_, named
// DEFAULT_ followed by the field's Rust name in capitals; the getter bodies above refer to it as
// _private::DEFAULT_LABEL and _private::DEFAULT_SMALL_PRIMES.
TEST(Getters, ExplicitPointerDefaultsBecomeWordArraysNamedAfterTheField) {
    auto f = Fixture::compile(SCHEMA, "getters.capnp");
    struct Case {
        const char* field;
        const char* declaration;
    };
    const Case cases[] = {
        {"label", R"(pub(crate) static DEFAULT_LABEL: [::capnp::Word; 2] = [
    ::capnp::word(1, 0, 0, 0, 26, 0, 0, 0),
    ::capnp::word(104, 105, 0, 0, 0, 0, 0, 0),
];
)"},
        // Named after the rust.name of the field, not its schema name.
        {"fooBar", R"(pub(crate) static DEFAULT_SMALL_PRIMES: [::capnp::Word; 2] = [
    ::capnp::word(1, 0, 0, 0, 18, 0, 0, 0),
    ::capnp::word(2, 3, 0, 0, 0, 0, 0, 0),
];
)"},
    };
    for (const auto& c : cases) {
        // Reader and builder must produce the same declaration, since both refer to the one array.
        for (Side side : {Side::Reader, Side::Builder}) {
            auto text = getter_text(f.ctx(), f.field("Foo", c.field), side, GetterForm::Function);
            ASSERT_TRUE(text.has_value()) << c.field;
            ASSERT_TRUE(text->default_.has_value()) << c.field;
            EXPECT_EQ(stringify(*text->default_), c.declaration) << c.field;
        }
    }
    // No array for pointers without an explicit default, for capabilities, AnyPointer and groups,
    // nor for small, whose -1 default becomes a mask instead of an array.
    for (const char* field : {"name", "point", "svc", "any", "small", "grp"}) {
        auto text = getter_text(f.ctx(), f.field("Foo", field), Side::Reader, GetterForm::Function);
        ASSERT_TRUE(text.has_value()) << field;
        EXPECT_FALSE(text->default_.has_value()) << field;
    }
}

// is_option_field gives false without the annotation and true on Text and List fields. Non-pointer
// fields and interface fields fail, and getter_text passes that same error on instead of emitting
// a getter.
TEST(Getters, OptionAnnotationOnlyOnNonInterfacePointers) {
    auto f = Fixture::compile(R"(
using Rust = import "rust.capnp";
interface Svc {}
struct Foo {
  plain @0 :Text;
  text @1 :Text $Rust.option;
  list @2 :List(Bool) $Rust.option;
  number @3 :Int32 $Rust.option;
  svc @4 :Svc $Rust.option;
  flag @5 :Bool $Rust.option;
}
)");
    const std::string message =
        "$Rust.option annotation only supported on pointer fields (support for optional interfaces isn't implemented yet)";
    // Comparing with plain bool values checks the expected's contained value; the failing fields
    // compare against fail(message).
    EXPECT_EQ(is_option_field(f.field("Foo", "plain")), false);
    EXPECT_EQ(is_option_field(f.field("Foo", "text")), true);
    EXPECT_EQ(is_option_field(f.field("Foo", "list")), true);
    for (const char* field : {"number", "svc", "flag"}) {
        EXPECT_EQ(is_option_field(f.field("Foo", field)), fail(message)) << field;
        auto text = getter_text(f.ctx(), f.field("Foo", field), Side::Reader, GetterForm::Function);
        ASSERT_FALSE(text.has_value()) << field;
        EXPECT_EQ(text.error(), Error::failed(message)) << field;
    }
}

// with_field_edited rewrites a compiled field's default to a value of the wrong kind, which the
// schema compiler itself would never write, and getter_text must refuse it on both sides.
TEST(Getters, DefaultOfAnotherKindThanTheTypeIsRefused) {
    auto f = Fixture::compile(R"(
struct Foo {
  count @0 :Int32 = 7;
  name @1 :Text = "x";
  flag @2 :Bool;
}
)");
    struct Case {
        const char* field;
        std::function<void(schema::Field::Builder)> edit;
    };
    // An Int32 given text, a Text given data, and a Bool given a UInt8.
    const Case cases[] = {
        {"count", [](auto field) { field.getSlot().getDefaultValue().setText("seven"); }},
        {"name", [](auto field) { field.getSlot().getDefaultValue().setData(kj::heapArray<kj::byte>(1)); }},
        {"flag", [](auto field) { field.getSlot().getDefaultValue().setUint8(1); }},
    };
    for (const auto& c : cases) {
        // The edited fixture is used from here on, so its ctx and field must be read from edited,
        // not from f.
        auto edited = testing::with_field_edited(f, "Foo", c.field, c.edit);
        for (Side side : {Side::Reader, Side::Builder}) {
            // The same error is expected from the reader and the builder, in function form.
            auto text = getter_text(edited.ctx(), edited.field("Foo", c.field), side, GetterForm::Function);
            ASSERT_FALSE(text.has_value()) << c.field;
            EXPECT_EQ(text.error(), Error::failed("default value was of wrong type")) << c.field;
        }
    }
}

}  // namespace
}  // namespace tolvane::getters_test
