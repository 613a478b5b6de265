#include "emit/setters.h"

#include <gtest/gtest.h>

#include "model/naming.h"
#include "support/edit_request.h"
#include "support/fixture.h"

namespace tolvane::setters_test {
namespace {

using testing::Fixture;

constexpr std::string_view SCHEMA = R"(
struct Point { x @0 :Int32; }
enum Color { red @0; green @1; }
interface Svc {}
struct Foo {
  nothing @0 :Void;
  flag @1 :Bool;
  flagOn @2 :Bool = true;
  count @3 :UInt32;
  ratio @4 :Float64 = 1.5;
  small @5 :Int8 = -1;
  color @6 :Color;
  shade @7 :Color = green;
  name @8 :Text;
  blob @9 :Data;
  nums @10 :List(Int32);
  names @11 :List(Text);
  colors @12 :List(Color);
  points @13 :List(Point);
  blobs @14 :List(Data);
  nested @15 :List(List(Int32));
  point @16 :Point;
  svc @17 :Svc;
  any @18 :AnyPointer;
  union {
    none @19 :Void;
    label @20 :Text;
    other @21 :Point;
  }
  plain :group { a @22 :Int32; b @23 :Bool; c @24 :Color; d @25 :Void; }
  withPointers :group {
    inner :group { t @26 :Text; f @27 :Float32; }
    union { u @28 :Text; v @29 :Data; w @30 :UInt16; z @31 :UInt16; }
  }
}
struct Gen(T) {
  value @0 :T;
  union {
    empty @1 :Void;
    item @2 :T;
  }
  grp :group { t @3 :T; }
}
struct Holder {
  union {
    a @0 :Void;
    g :group { x @1 :Int32; s @2 :Text; }
  }
}
)";

// The whole accessor group of one field.
struct SetterCase {
    const char* structure;
    const char* field;
    const char* text;
};

void expect_setters(const Fixture& f, const std::vector<SetterCase>& cases) {
    for (const auto& c : cases) {
        auto node = f.node(c.structure).getStruct();
        auto field = f.field(c.structure, c.field);
        auto text = generate_setter(f.ctx(), node.getDiscriminantOffset(), camel_to_snake_case(c.field), field);
        ASSERT_TRUE(text.has_value()) << c.field << ": " << text.error().display();
        EXPECT_EQ(stringify(*text), c.text) << c.structure << "." << c.field;
    }
}

TEST(Setters, DataFieldsGetASetterOnly) {
    auto f = Fixture::compile(SCHEMA, "setters.capnp");
    expect_setters(f, {
        {"Foo", "nothing", R"(#[inline]
pub fn set_nothing(&mut self, _value: ())  {
}
)"},
        {"Foo", "flag", R"(#[inline]
pub fn set_flag(&mut self, value: bool)  {
    self.builder.set_bool_field(0, value);
}
)"},
        {"Foo", "flagOn", R"(#[inline]
pub fn set_flag_on(&mut self, value: bool)  {
    self.builder.set_bool_field_mask(1, value, true);
}
)"},
        {"Foo", "count", R"(#[inline]
pub fn set_count(&mut self, value: u32)  {
    self.builder.set_data_field::<u32>(1, value);
}
)"},
        {"Foo", "ratio", R"(#[inline]
pub fn set_ratio(&mut self, value: f64)  {
    self.builder.set_data_field_mask::<f64>(1, value, 4609434218613702656u64);
}
)"},
        {"Foo", "small", R"(#[inline]
pub fn set_small(&mut self, value: i8)  {
    self.builder.set_data_field_mask::<i8>(1, value, -1);
}
)"},
        {"Foo", "color", R"(#[inline]
pub fn set_color(&mut self, value: crate::setters_capnp::Color)  {
    self.builder.set_data_field::<u16>(1, value as u16);
}
)"},
        {"Foo", "shade", R"(#[inline]
pub fn set_shade(&mut self, value: crate::setters_capnp::Color)  {
    self.builder.set_data_field_mask::<u16>(8, value as u16, 1);
}
)"},
    });
}

TEST(Setters, PointerFieldsGetSettersAndInitialisers) {
    auto f = Fixture::compile(SCHEMA, "setters.capnp");
    expect_setters(f, {
        {"Foo", "name", R"(#[inline]
pub fn set_name(&mut self, value: impl ::capnp::traits::SetterInput<::capnp::text::Owned>)  {
    ::capnp::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(0), value, false).unwrap()
}
#[inline]
pub fn init_name(self, size: u32) -> ::capnp::text::Builder<'a> {
    self.builder.get_pointer_field(0).init_text(size)
}
)"},
        {"Foo", "blob", R"(#[inline]
pub fn set_blob(&mut self, value: ::capnp::data::Reader<'_>)  {
    self.builder.reborrow().get_pointer_field(1).set_data(value);
}
#[inline]
pub fn init_blob(self, size: u32) -> ::capnp::data::Builder<'a> {
    self.builder.get_pointer_field(1).init_data(size)
}
)"},
        {"Foo", "point", R"(#[inline]
pub fn set_point(&mut self, value: crate::setters_capnp::point::Reader<'_>) -> ::capnp::Result<()> {
    ::capnp::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(8), value, false)
}
#[inline]
pub fn init_point(self, ) -> crate::setters_capnp::point::Builder<'a> {
    ::capnp::traits::FromPointerBuilder::init_pointer(self.builder.get_pointer_field(8), 0)
}
)"},
        // An interface is only set; an anyPointer is only initialised.
        {"Foo", "svc", R"(#[inline]
pub fn set_svc(&mut self, value: crate::setters_capnp::svc::Client)  {
    self.builder.reborrow().get_pointer_field(9).set_capability(value.client.hook);
}
)"},
        {"Foo", "any", R"(#[inline]
pub fn init_any(self, ) -> ::capnp::any_pointer::Builder<'a> {
    let mut result = ::capnp::any_pointer::Builder::new(self.builder.get_pointer_field(10));
    result.clear();
    result
}
)"},
    });
}

// Lists of values and texts are set from any input for the owned list type;
// lists of pointers from a reader of the list.
TEST(Setters, ListsBySetterInputOrByReader) {
    auto f = Fixture::compile(SCHEMA, "setters.capnp");
    expect_setters(f, {
        {"Foo", "nums", R"(#[inline]
pub fn set_nums(&mut self, value: impl ::capnp::traits::SetterInput<::capnp::primitive_list::Owned<i32>>) -> ::capnp::Result<()> {
    ::capnp::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(2), value, false)
}
#[inline]
pub fn init_nums(self, size: u32) -> ::capnp::primitive_list::Builder<'a,i32> {
    ::capnp::traits::FromPointerBuilder::init_pointer(self.builder.get_pointer_field(2), size)
}
)"},
        {"Foo", "names", R"(#[inline]
pub fn set_names(&mut self, value: impl ::capnp::traits::SetterInput<::capnp::text_list::Owned>) -> ::capnp::Result<()> {
    ::capnp::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(3), value, false)
}
#[inline]
pub fn init_names(self, size: u32) -> ::capnp::text_list::Builder<'a> {
    ::capnp::traits::FromPointerBuilder::init_pointer(self.builder.get_pointer_field(3), size)
}
)"},
        {"Foo", "colors", R"(#[inline]
pub fn set_colors(&mut self, value: impl ::capnp::traits::SetterInput<::capnp::enum_list::Owned<crate::setters_capnp::Color>>) -> ::capnp::Result<()> {
    ::capnp::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(4), value, false)
}
#[inline]
pub fn init_colors(self, size: u32) -> ::capnp::enum_list::Builder<'a,crate::setters_capnp::Color> {
    ::capnp::traits::FromPointerBuilder::init_pointer(self.builder.get_pointer_field(4), size)
}
)"},
        {"Foo", "points", R"(#[inline]
pub fn set_points(&mut self, value: ::capnp::struct_list::Reader<'_,crate::setters_capnp::point::Owned>) -> ::capnp::Result<()> {
    ::capnp::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(5), value, false)
}
#[inline]
pub fn init_points(self, size: u32) -> ::capnp::struct_list::Builder<'a,crate::setters_capnp::point::Owned> {
    ::capnp::traits::FromPointerBuilder::init_pointer(self.builder.get_pointer_field(5), size)
}
)"},
        {"Foo", "blobs", R"(#[inline]
pub fn set_blobs(&mut self, value: ::capnp::data_list::Reader<'_>) -> ::capnp::Result<()> {
    ::capnp::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(6), value, false)
}
#[inline]
pub fn init_blobs(self, size: u32) -> ::capnp::data_list::Builder<'a> {
    ::capnp::traits::FromPointerBuilder::init_pointer(self.builder.get_pointer_field(6), size)
}
)"},
        {"Foo", "nested", R"(#[inline]
pub fn set_nested(&mut self, value: ::capnp::list_list::Reader<'_,::capnp::primitive_list::Owned<i32>>) -> ::capnp::Result<()> {
    ::capnp::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(7), value, false)
}
#[inline]
pub fn init_nested(self, size: u32) -> ::capnp::list_list::Builder<'a,::capnp::primitive_list::Owned<i32>> {
    ::capnp::traits::FromPointerBuilder::init_pointer(self.builder.get_pointer_field(7), size)
}
)"},
    });
}

// Every accessor of a union member first switches the union to it.
TEST(Setters, UnionMembersSelectThemselvesFirst) {
    auto f = Fixture::compile(SCHEMA, "setters.capnp");
    expect_setters(f, {
        {"Foo", "none", R"(#[inline]
pub fn set_none(&mut self, _value: ())  {
    self.builder.set_data_field::<u16>(9, 0);
}
)"},
        {"Foo", "label", R"(#[inline]
pub fn set_label(&mut self, value: impl ::capnp::traits::SetterInput<::capnp::text::Owned>)  {
    self.builder.set_data_field::<u16>(9, 1);
    ::capnp::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(11), value, false).unwrap()
}
#[inline]
pub fn init_label(self, size: u32) -> ::capnp::text::Builder<'a> {
    self.builder.set_data_field::<u16>(9, 1);
    self.builder.get_pointer_field(11).init_text(size)
}
)"},
        {"Foo", "other", R"(#[inline]
pub fn set_other(&mut self, value: crate::setters_capnp::point::Reader<'_>) -> ::capnp::Result<()> {
    self.builder.set_data_field::<u16>(9, 2);
    ::capnp::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(11), value, false)
}
#[inline]
pub fn init_other(self, ) -> crate::setters_capnp::point::Builder<'a> {
    self.builder.set_data_field::<u16>(9, 2);
    ::capnp::traits::FromPointerBuilder::init_pointer(self.builder.get_pointer_field(11), 0)
}
)"},
        {"Gen", "item", R"(#[inline]
pub fn initn_item(self, length: u32) -> <T as ::capnp::traits::Owned>::Builder<'a> {
    self.builder.set_data_field::<u16>(0, 1);
    ::capnp::any_pointer::Builder::new(self.builder.get_pointer_field(1)).initn_as(length)
}
#[inline]
pub fn set_item(&mut self, value: impl ::capnp::traits::SetterInput<T>) -> ::capnp::Result<()> {
    self.builder.set_data_field::<u16>(0, 1);
    ::capnp::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(1), value, false)
}
#[inline]
pub fn init_item(self, ) -> <T as ::capnp::traits::Owned>::Builder<'a> {
    self.builder.set_data_field::<u16>(0, 1);
    ::capnp::any_pointer::Builder::new(self.builder.get_pointer_field(1)).init_as()
}
)"},
    });
}

TEST(Setters, TypeParameterGetsASizedInitialiserFirst) {
    auto f = Fixture::compile(SCHEMA, "setters.capnp");
    expect_setters(f, {
        {"Gen", "value", R"(#[inline]
pub fn initn_value(self, length: u32) -> <T as ::capnp::traits::Owned>::Builder<'a> {
    ::capnp::any_pointer::Builder::new(self.builder.get_pointer_field(0)).initn_as(length)
}
#[inline]
pub fn set_value(&mut self, value: impl ::capnp::traits::SetterInput<T>) -> ::capnp::Result<()> {
    ::capnp::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(0), value, false)
}
#[inline]
pub fn init_value(self, ) -> <T as ::capnp::traits::Owned>::Builder<'a> {
    ::capnp::any_pointer::Builder::new(self.builder.get_pointer_field(0)).init_as()
}
)"},
    });
}

// A group is only initialised: its fields are reset first. Clearing a pointer
// needs `mut self`; union members sharing a slot reset it once.
TEST(Setters, GroupInitialisersResetTheGroup) {
    auto f = Fixture::compile(SCHEMA, "setters.capnp");
    expect_setters(f, {
        {"Foo", "plain", R"(#[inline]
pub fn init_plain(self, ) -> crate::setters_capnp::foo::plain::Builder<'a> {
    self.builder.set_data_field::<i32>(5, 0i32);
    self.builder.set_bool_field(2, false);
    self.builder.set_data_field::<u16>(12, 0u16);
    self.builder.into()
}
)"},
        {"Foo", "withPointers", R"(#[inline]
pub fn init_with_pointers(mut self, ) -> crate::setters_capnp::foo::with_pointers::Builder<'a> {
    self.builder.set_data_field::<u16>(13, 0);
    self.builder.reborrow().get_pointer_field(12).clear();
    self.builder.set_data_field::<f32>(7, 0f32);
    self.builder.reborrow().get_pointer_field(13).clear();
    self.builder.set_data_field::<u16>(16, 0u16);
    self.builder.into()
}
)"},
        {"Gen", "grp", R"(#[inline]
pub fn init_grp(mut self, ) -> crate::setters_capnp::gen_::grp::Builder<'a,T> {
    self.builder.reborrow().get_pointer_field(2).clear();
    self.builder.into()
}
)"},
        {"Holder", "g", R"(#[inline]
pub fn init_g(mut self, ) -> crate::setters_capnp::holder::g::Builder<'a> {
    self.builder.set_data_field::<u16>(0, 1);
    self.builder.set_data_field::<i32>(1, 0i32);
    self.builder.reborrow().get_pointer_field(0).clear();
    self.builder.into()
}
)"},
    });
}

// A nested group's resets are a text of their own: one holding a single
// line does not stand for a member's line of the same words, so both clear
// pointer 0. Members that share a slot directly reset it once.
TEST(Setters, AGroupHoldingOneLineIsNotThatLine) {
    auto f = Fixture::compile(R"(
struct S {
  u :union {
    a :group { p @0 :Text; }
    b @1 :Text;
  }
  v :union {
    c @2 :Text;
    d @3 :Data;
    e :group { f @4 :List(Text); }
  }
}
)");
    const std::string clear = "self.builder.reborrow().get_pointer_field(«N»).clear();\n";
    struct Case {
        const char* group;
        std::string resets;
    };
    const Case cases[] = {
        {"S.u", "self.builder.set_data_field::<u16>(0, 0);\n" + fill(clear, {{"N", 0}}) + fill(clear, {{"N", 0}})},
        {"S.v", "self.builder.set_data_field::<u16>(1, 0);\n" + fill(clear, {{"N", 1}}) + fill(clear, {{"N", 1}})},
    };
    for (const auto& c : cases) {
        bool needs_mut = false;
        auto resets = zero_fields_of_group(f.ctx(), f.id(c.group), needs_mut);
        ASSERT_TRUE(resets.has_value()) << c.group;
        EXPECT_EQ(stringify(*resets), c.resets) << c.group;
    }
}

TEST(Setters, ZeroFieldsOfGroupSetsNeedsMutOnlyForPointers) {
    auto f = Fixture::compile(SCHEMA, "setters.capnp");
    bool needs_mut = false;
    auto plain = zero_fields_of_group(f.ctx(), f.id("Foo.plain"), needs_mut);
    ASSERT_TRUE(plain.has_value());
    EXPECT_FALSE(needs_mut);
    auto inner = zero_fields_of_group(f.ctx(), f.id("Foo.withPointers.inner"), needs_mut);
    ASSERT_TRUE(inner.has_value());
    EXPECT_TRUE(needs_mut);
    EXPECT_EQ(stringify(*inner),
              "self.builder.reborrow().get_pointer_field(12).clear();\n"
              "self.builder.set_data_field::<f32>(7, 0f32);\n");
}

TEST(Setters, Errors) {
    auto f = Fixture::compile(SCHEMA, "setters.capnp");
    bool needs_mut = false;
    EXPECT_EQ(zero_fields_of_group(f.ctx(), f.id("Color"), needs_mut),
              fail("zero_fields_of_group() expected a struct"));
    EXPECT_THROW((void)zero_fields_of_group(f.ctx(), 0x1234, needs_mut), Panic);

    // An explicit enum default that is not an enumerant.
    auto wrong_default = testing::with_field_edited(
        f, "Foo", "shade", [](schema::Field::Builder field) { field.getSlot().getDefaultValue().setUint16(1); });
    auto shade = wrong_default.field("Foo", "shade");
    EXPECT_EQ(generate_setter(wrong_default.ctx(), 9, "shade", shade), fail("enum default not an Enum"));
}

// The message of the panic that `f` ends with, or "" when it returns.
template <class F>
std::string panic_message(F f) {
    try {
        f();
    } catch (const Panic& panic) {
        return panic.what();
    }
    return "";
}

TEST(Setters, UnknownTypeKindsAndCyclicGroupsPanic) {
    auto f = Fixture::compile(R"(
struct Foo {
  count @0 :UInt32;
  g :group { inner :group { x @1 :Int32; } }
}
)");
    // A type kind past anyPointer, as a newer or broken compiler might send.
    auto unknown = testing::with_field_edited(f, "Foo", "count", [](schema::Field::Builder field) {
        capnp::AnyStruct::Builder type(field.getSlot().getType());
        type.getDataSection()[0] = 99;
    });
    EXPECT_TRUE(panic_message([&] { (void)generate_setter(unknown.ctx(), 0, "count", unknown.field("Foo", "count")); })
                    .starts_with("unrecognized type"));

    // A group whose inner group is itself again. The context cannot be built
    // over such a request, so this one keeps the fixture's module paths and
    // reads the nodes of the edited request.
    uint64_t g = f.id("Foo.g");
    auto bytes = testing::edited_request(f, "Foo.g", "inner",
                                         [g](schema::Field::Builder field) { field.getGroup().setTypeId(g); });
    auto message = RequestMessage::from_bytes(bytes);
    ASSERT_TRUE(message.has_value());
    GeneratorContext cyclic = f.ctx();
    for (auto node : (*message)->root().getNodes()) cyclic.node_map.insert_or_assign(node.getId(), read_node(node));
    bool needs_mut = false;
    EXPECT_EQ(panic_message([&] { (void)zero_fields_of_group(cyclic, g, needs_mut); }),
              "request nests too deeply or is cyclic (group fields, node " + std::to_string(g) + ")");
}

}  // namespace
}  // namespace tolvane::setters_test
