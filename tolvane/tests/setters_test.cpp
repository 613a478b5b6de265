#include "emit/setters.h"

#include <gtest/gtest.h>

#include "model/naming.h"
#include "support/edit_request.h"
#include "support/expected_text.h"
#include "support/fixture.h"
#include "support/text_views.h"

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

// A field of a struct of SCHEMA.
struct SetterCase {
    const char* structure;
    const char* field;
};

// The whole accessor group of each field, one after the other, must equal
// the file tolvane/tests/expected/`expected` (scripts/refresh-goldens.sh).
void expect_setters(const Fixture& f, std::string_view expected, const std::vector<SetterCase>& cases) {
    testing::ExpectedTexts texts;
    for (const auto& c : cases) {
        auto node = f.node(c.structure).getStruct();
        auto field = f.field(c.structure, c.field);
        auto text = generate_setter(f.ctx(), node.getDiscriminantOffset(), camel_to_snake_case(c.field), field);
        ASSERT_TRUE(text.has_value()) << c.field << ": " << text.error().display();
        texts.add(std::string(c.structure) + "." + c.field, stringify(*text));
    }
    texts.expect_file(expected);
}

TEST(Setters, DataFieldsGetASetterOnly) {
    auto f = Fixture::compile(SCHEMA, "setters.capnp");
    expect_setters(f, "setters/data_fields_get_a_setter_only.rs",
                   {
                       {"Foo", "nothing"},
                       {"Foo", "flag"},
                       {"Foo", "flagOn"},
                       {"Foo", "count"},
                       {"Foo", "ratio"},
                       {"Foo", "small"},
                       {"Foo", "color"},
                       {"Foo", "shade"},
                   });
}

TEST(Setters, PointerFieldsGetSettersAndInitialisers) {
    auto f = Fixture::compile(SCHEMA, "setters.capnp");
    expect_setters(f, "setters/pointer_fields_get_setters_and_initialisers.rs",
                   {
                       {"Foo", "name"},
                       {"Foo", "blob"},
                       {"Foo", "point"},
                       // An interface is only set; an anyPointer is only initialised.
                       {"Foo", "svc"},
                       {"Foo", "any"},
                   });
}

// Lists of values and texts are set from any input for the owned list type;
// lists of pointers from a reader of the list.
TEST(Setters, ListsBySetterInputOrByReader) {
    auto f = Fixture::compile(SCHEMA, "setters.capnp");
    expect_setters(f, "setters/lists_by_setter_input_or_by_reader.rs",
                   {
                       {"Foo", "nums"},
                       {"Foo", "names"},
                       {"Foo", "colors"},
                       {"Foo", "points"},
                       {"Foo", "blobs"},
                       {"Foo", "nested"},
                   });
}

// Every accessor of a union member first switches the union to it.
TEST(Setters, UnionMembersSelectThemselvesFirst) {
    auto f = Fixture::compile(SCHEMA, "setters.capnp");
    expect_setters(f, "setters/union_members_select_themselves_first.rs",
                   {
                       {"Foo", "none"},
                       {"Foo", "label"},
                       {"Foo", "other"},
                       {"Gen", "item"},
                   });
}

TEST(Setters, TypeParameterGetsASizedInitialiserFirst) {
    auto f = Fixture::compile(SCHEMA, "setters.capnp");
    expect_setters(f, "setters/type_parameter_gets_a_sized_initialiser_first.rs",
                   {
                       {"Gen", "value"},
                   });
}

// A group is only initialised: its fields are reset first. Clearing a pointer
// needs `mut self`; union members sharing a slot reset it once.
TEST(Setters, GroupInitialisersResetTheGroup) {
    auto f = Fixture::compile(SCHEMA, "setters.capnp");
    expect_setters(f, "setters/group_initialisers_reset_the_group.rs",
                   {
                       {"Foo", "plain"},
                       {"Foo", "withPointers"},
                       {"Gen", "grp"},
                       {"Holder", "g"},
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
        auto resets = zero_fields_of_group(f.ctx(), f.id(c.group));
        ASSERT_TRUE(resets.has_value()) << c.group;
        EXPECT_EQ(stringify(resets->statements), c.resets) << c.group;
    }
}

TEST(Setters, ZeroFieldsOfGroupNeedMutOnlyForPointers) {
    auto f = Fixture::compile(SCHEMA, "setters.capnp");
    auto plain = zero_fields_of_group(f.ctx(), f.id("Foo.plain"));
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->self, SelfBinding::Plain);
    auto inner = zero_fields_of_group(f.ctx(), f.id("Foo.withPointers.inner"));
    ASSERT_TRUE(inner.has_value());
    EXPECT_EQ(inner->self, SelfBinding::Mutable);
    EXPECT_EQ(stringify(inner->statements),
              "self.builder.reborrow().get_pointer_field(12).clear();\n"
              "self.builder.set_data_field::<f32>(7, 0f32);\n");
}

TEST(Setters, Errors) {
    auto f = Fixture::compile(SCHEMA, "setters.capnp");
    EXPECT_EQ(zero_fields_of_group(f.ctx(), f.id("Color")), fail("zero_fields_of_group() expected a struct"));
    EXPECT_THROW((void)zero_fields_of_group(f.ctx(), 0x1234), Panic);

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
    EXPECT_EQ(panic_message([&] { (void)zero_fields_of_group(cyclic, g); }),
              "request nests too deeply or is cyclic (group fields, node " + std::to_string(g) + ")");
}

}  // namespace
}  // namespace tolvane::setters_test
