/*
 * Checks the union emitter and the pipeline getters against one schema compiled into a fixture.
 * Each test picks structs of SCHEMA by scoped name and compares, usually for both reader and
 * builder sides, the text of generate_haser, generate_union or generate_pipeline_getter with the
 * exact Rust expected. union_text collects the inputs generate_union takes from the fixture:
 * discriminant offset, union members, field type texts and parameter texts. which_enum_name and
 * which_alias_name are also checked alone on hand-made inputs.
 */
#include "emit/unions.h"

#include <gtest/gtest.h>

#include "model/naming.h"
#include "emit/pipeline.h"
#include "support/fixture.h"
#include "support/text_views.h"

namespace tolvane::unions_test {
namespace {

using testing::Fixture;

// The text has no file id; Fixture::compile adds one. The slot and offset numbers in the expected
// texts are those the schema compiler lays out for these structs. Each member's discriminant value
// is its position in its union, so Foo's label is 1 and Values' svc is 3.
constexpr std::string_view SCHEMA = R"(
struct Point { x @0 :Int32; }
struct Box(X) { x @0 :X; }
enum Color { red @0; }
interface Svc {}
struct Foo {
  name @0 :Text;
  count @1 :UInt32;
  point @2 :Point;
  svc @3 :Svc;
  any @4 :AnyPointer;
  nums @5 :List(Int32);
  grp :group { a @6 :Int32; }
  union {
    none @7 :Void;
    label @8 :Text = "hi";
    other @9 :Point;
  }
}
struct Values {
  union {
    flag @0 :Bool;
    size @1 :UInt16;
    color @2 :Color;
    svc @3 :Svc;
    nothing @4 :Void;
  }
}
struct Gen(T, U) {
  union {
    plain @0 :Int32;
    items @1 :List(Box(U));
    grp :group { t @2 :T; }
  }
  value @3 :T;
  boxed @4 :Gen(Text, U);
  outer :group { inner :group { u @5 :U; } }
}
struct OnlyU(T, U) {
  union {
    a @0 :U;
    b @1 :Int32;
  }
}
struct GroupUsesNone(T, U) {
  union {
    grp :group { n @0 :Int32; }
    u @1 :U;
    none @2 :Void;
  }
}
interface Getter(T) {}
struct Inline(T) {
  enum Kind { a @0; }
  union {
    getter @0 :Getter(T);
    mode @1 :Kind;
    plain @2 :Svc;
    bound @3 :Getter(Text);
    text @4 :Text;
  }
}
struct KindOnly(T) {
  enum Kind { a @0; }
  union {
    mode @0 :Kind;
    text @1 :Text;
  }
}
struct NoneUsed(T) {
  union {
    a @0 :Text;
    b @1 :Int32;
  }
  t @2 :T;
}
)";

// The union-member fields of a struct, in field order.
std::vector<const FieldModel*> union_members(const Fixture& f, std::string_view structure) {
    std::vector<const FieldModel*> members;
    for (const auto& field : f.model(structure).fields) {
        // Groups declared inside a union, such as Gen's grp, are union members too and are kept
        // here in field order.
        if (field.in_union()) members.push_back(&field);
    }
    return members;
}

// The same inputs are read for both sides, so the reader and builder texts of one struct come from
// identical members and type texts.
UnionText union_text(const Fixture& f, std::string_view structure, Side side) {
    auto node = f.node(structure);
    auto field_types = field_type_texts(f.ctx(), f.model(structure));
    // A failure here is thrown rather than recorded, since generate_union cannot be called without
    // the field type texts.
    if (!field_types) throw std::runtime_error("no field types: " + field_types.error().display());
    auto text = generate_union(f.ctx(), node.getStruct().getDiscriminantOffset(), union_members(f, structure),
                               *field_types, side, parameters_texts(f.ctx(), f.model(structure)));
    EXPECT_TRUE(text.has_value()) << structure << ": " << text.error().display();
    // The EXPECT above has already recorded the cause; the throw keeps the caller from using an
    // absent value.
    if (!text) throw std::runtime_error("no union text");
    return std::move(*text);
}

TEST(Unions, HasTestsOnlyForPointerFields) {
    auto f = Fixture::compile(SCHEMA, "unions.capnp");
    struct Case {
        const char* structure;
        const char* field;
        const char* reader;
        const char* builder;
    };
    // The reader side tests get_pointer_field(n).is_null() and the builder side
    // is_pointer_field_null(n). In Foo, name sits in pointer slot 0 and any in slot 3. A union
    // member first compares the discriminant with its own value. Data, group, Void and enum fields
    // give no text, which stringify turns into a single newline.
    const Case cases[] = {
        {"Foo", "name", R"(#[inline]
pub fn has_name(&self) -> bool {
    !self.reader.get_pointer_field(0).is_null()
}
)", R"(#[inline]
pub fn has_name(&self) -> bool {
    !self.builder.is_pointer_field_null(0)
}
)"},
        {"Foo", "any", R"(#[inline]
pub fn has_any(&self) -> bool {
    !self.reader.get_pointer_field(3).is_null()
}
)", R"(#[inline]
pub fn has_any(&self) -> bool {
    !self.builder.is_pointer_field_null(3)
}
)"},
        // A union member is only there while the union holds it.
        {"Foo", "label", R"(#[inline]
pub fn has_label(&self) -> bool {
    if self.reader.get_data_field::<u16>(4) != 1 { return false; }
    !self.reader.get_pointer_field(5).is_null()
}
)", R"(#[inline]
pub fn has_label(&self) -> bool {
    if self.builder.get_data_field::<u16>(4) != 1 { return false; }
    !self.builder.is_pointer_field_null(5)
}
)"},
        {"Values", "svc", R"(#[inline]
pub fn has_svc(&self) -> bool {
    if self.reader.get_data_field::<u16>(1) != 3 { return false; }
    !self.reader.get_pointer_field(0).is_null()
}
)", R"(#[inline]
pub fn has_svc(&self) -> bool {
    if self.builder.get_data_field::<u16>(1) != 3 { return false; }
    !self.builder.is_pointer_field_null(0)
}
)"},
        {"Foo", "count", "\n", "\n"},
        {"Foo", "grp", "\n", "\n"},
        {"Foo", "none", "\n", "\n"},
        {"Values", "color", "\n", "\n"},
    };
    for (const auto& c : cases) {
        auto field = f.field(c.structure, c.field);
        // The offset is read for every case, including fields outside the union; only union
        // members' texts use it, as the expected strings show.
        uint32_t offset = f.node(c.structure).getStruct().getDiscriminantOffset();
        for (Side side : {Side::Reader, Side::Builder}) {
            // The snake-case form of the schema name follows has_. Every name here is a single
            // lowercase word and stays as it is.
            auto text = generate_haser(offset, camel_to_snake_case(c.field), field, side);
            ASSERT_TRUE(text.has_value()) << c.field;
            EXPECT_EQ(stringify(*text), side == Side::Reader ? c.reader : c.builder) << c.structure << "." << c.field;
        }
    }
}

TEST(Unions, ValueMembersKeepTheirTypesAsPayloads) {
    auto f = Fixture::compile(SCHEMA, "unions.capnp");
    UnionText reader = union_text(f, "Values", Side::Reader);
    // Values has no pointer member, so Which takes no type parameters. Each variant holds its
    // value: an enum wrapped in a Result with NotInSchema, and a client in a capnp Result.
    EXPECT_EQ(stringify(reader.definition), R"(pub enum Which {
    Flag(bool),
    Size(u16),
    Color(::core::result::Result<crate::unions_capnp::Color,::capnp::NotInSchema>),
    Svc(::capnp::Result<crate::unions_capnp::svc::Client>),
    Nothing(()),
}
)");
    // The match reads the discriminant at u16 offset 1. Arms 0 to 4 follow the members' order in
    // the union, and any other number becomes NotInSchema.
    EXPECT_EQ(stringify(reader.which), R"(#[inline]
pub fn which(self) -> ::core::result::Result<WhichReader, ::capnp::NotInSchema> {
    match self.reader.get_data_field::<u16>(1) {
        0 => {
            ::core::result::Result::Ok(Flag(
                self.reader.get_bool_field(0)
            ))
        }
        1 => {
            ::core::result::Result::Ok(Size(
                self.reader.get_data_field::<u16>(0)
            ))
        }
        2 => {
            ::core::result::Result::Ok(Color(
                ::core::convert::TryFrom::try_from(self.reader.get_data_field::<u16>(0))
            ))
        }
        3 => {
            ::core::result::Result::Ok(Svc(
                match self.reader.get_pointer_field(0).get_capability() { ::core::result::Result::Ok(c) => ::core::result::Result::Ok(::capnp::capability::FromClientHook::new(c)), ::core::result::Result::Err(e) => ::core::result::Result::Err(e)}
            ))
        }
        4 => {
            ::core::result::Result::Ok(Nothing(
                ()
            ))
        }
        x => ::core::result::Result::Err(::capnp::NotInSchema(x))
    }
}
)");
    // With no type parameters the alias is plain Which, and no default data is emitted.
    EXPECT_EQ(stringify(reader.alias), "pub type WhichReader = Which;\n");
    EXPECT_TRUE(reader.defaults.empty());

    UnionText builder = union_text(f, "Values", Side::Builder);
    EXPECT_EQ(stringify(builder.alias), "pub type WhichBuilder = Which;\n");
    EXPECT_EQ(to_lines(builder.which, 0)[1],
              "pub fn which(self) -> ::core::result::Result<WhichBuilder, ::capnp::NotInSchema> {");
    EXPECT_EQ(to_lines(builder.which, 0)[2], "    match self.builder.get_data_field::<u16>(1) {");
}

// Pointer members borrow from the message: each gets a type parameter of the
// enum, bound by the alias to the member's reader or builder type.
TEST(Unions, PointerMembersBecomeTypeParameters) {
    auto f = Fixture::compile(SCHEMA, "unions.capnp");
    UnionText reader = union_text(f, "Foo", Side::Reader);
    // None is Void and stays inline. Label and Other are pointers and take A0 and A1 in member
    // order.
    EXPECT_EQ(stringify(reader.definition), R"(pub enum Which<A0,A1> {
    None(()),
    Label(A0),
    Other(A1),
}
)");
    // Label and Other both read pointer slot 5, which members of one union share. Label's default
    // "hi" is passed as the words of DEFAULT_LABEL, and Other, having no default, gets
    // Option::None.
    EXPECT_EQ(stringify(reader.which), R"(#[inline]
pub fn which(self) -> ::core::result::Result<WhichReader<'a,>, ::capnp::NotInSchema> {
    match self.reader.get_data_field::<u16>(4) {
        0 => {
            ::core::result::Result::Ok(None(
                ()
            ))
        }
        1 => {
            ::core::result::Result::Ok(Label(
                ::capnp::traits::FromPointerReader::get_from_pointer(&self.reader.get_pointer_field(5), ::core::option::Option::Some(&_private::DEFAULT_LABEL[..]))
            ))
        }
        2 => {
            ::core::result::Result::Ok(Other(
                ::capnp::traits::FromPointerReader::get_from_pointer(&self.reader.get_pointer_field(5), ::core::option::Option::None)
            ))
        }
        x => ::core::result::Result::Err(::capnp::NotInSchema(x))
    }
}
)");
    // The alias binds A0 to Label's text reader and A1 to Other's point reader. With no struct
    // parameters the lifetime list is written as "'a,".
    EXPECT_EQ(stringify(reader.alias),
              "pub type WhichReader<'a,> = Which<::capnp::Result<::capnp::text::Reader<'a>>,::capnp::Result<crate::unions_capnp::point::Reader<'a>>>;\n");
    // One default array is made, for label alone; the text "hi" takes two words.
    ASSERT_EQ(reader.defaults.size(), 1u);
    EXPECT_EQ(to_lines(reader.defaults[0], 0)[0], "pub(crate) static DEFAULT_LABEL: [::capnp::Word; 2] = [");

    UnionText builder = union_text(f, "Foo", Side::Builder);
    EXPECT_EQ(stringify(builder.alias),
              "pub type WhichBuilder<'a,> = Which<::capnp::Result<::capnp::text::Builder<'a>>,::capnp::Result<crate::unions_capnp::point::Builder<'a>>>;\n");
    EXPECT_EQ(to_lines(builder.which, 0)[10],
              "                ::capnp::traits::FromPointerBuilder::get_from_pointer(self.builder.get_pointer_field(5), ::core::option::Option::Some(&_private::DEFAULT_LABEL[..]))");
}

// The aliases of a generic struct keep only the struct parameters that the
// members use, in the struct's order; a group member uses all of them.
TEST(Unions, AliasesCarryTheUsedStructParameters) {
    auto f = Fixture::compile(SCHEMA, "unions.capnp");
    struct Case {
        const char* structure;
        const char* definition;
        const char* reader_alias;
        const char* builder_alias;
    };
    // KindOnly and NoneUsed end up with "'a,": KindOnly's Kind is inline, and NoneUsed's T is used
    // only by t, a field outside the union.
    const Case cases[] = {
        // A list of a struct bound to U, and a group holding a T.
        {"Gen", "pub enum Which<A0,A1> {\n    Plain(i32),\n    Items(A0),\n    Grp(A1),\n}\n",
         "pub type WhichReader<'a,T,U> = Which<::capnp::Result<::capnp::struct_list::Reader<'a,crate::unions_capnp::box_::Owned<U>>>,crate::unions_capnp::gen_::grp::Reader<'a,T,U>>;\n",
         "pub type WhichBuilder<'a,T,U> = Which<::capnp::Result<::capnp::struct_list::Builder<'a,crate::unions_capnp::box_::Owned<U>>>,crate::unions_capnp::gen_::grp::Builder<'a,T,U>>;\n"},
        {"OnlyU", "pub enum Which<A0> {\n    A(A0),\n    B(i32),\n}\n",
         "pub type WhichReader<'a,U> = Which<::capnp::Result<<U as ::capnp::traits::Owned>::Reader<'a>>>;\n",
         "pub type WhichBuilder<'a,U> = Which<::capnp::Result<<U as ::capnp::traits::Owned>::Builder<'a>>>;\n"},
        // A group's type names every parameter, though its fields use none.
        {"GroupUsesNone", "pub enum Which<A0,A1> {\n    Grp(A0),\n    U(A1),\n    None(()),\n}\n",
         "pub type WhichReader<'a,T,U> = Which<crate::unions_capnp::group_uses_none::grp::Reader<'a,T,U>,::capnp::Result<<U as ::capnp::traits::Owned>::Reader<'a>>>;\n",
         "pub type WhichBuilder<'a,T,U> = Which<crate::unions_capnp::group_uses_none::grp::Builder<'a,T,U>,::capnp::Result<<U as ::capnp::traits::Owned>::Builder<'a>>>;\n"},
        // A client whose type names a parameter is bound like a pointer; an
        // enum of the generic struct, or a client that names none, is inline
        // and adds no parameter.
        {"Inline",
         "pub enum Which<A0,A1> {\n    Getter(A0),\n    Mode(::core::result::Result<crate::unions_capnp::inline::Kind,::capnp::NotInSchema>),\n    Plain(::capnp::Result<crate::unions_capnp::svc::Client>),\n    Bound(::capnp::Result<crate::unions_capnp::getter::Client<::capnp::text::Owned>>),\n    Text(A1),\n}\n",
         "pub type WhichReader<'a,T> = Which<::capnp::Result<crate::unions_capnp::getter::Client<T>>,::capnp::Result<::capnp::text::Reader<'a>>>;\n",
         "pub type WhichBuilder<'a,T> = Which<::capnp::Result<crate::unions_capnp::getter::Client<T>>,::capnp::Result<::capnp::text::Builder<'a>>>;\n"},
        {"KindOnly",
         "pub enum Which<A0> {\n    Mode(::core::result::Result<crate::unions_capnp::kind_only::Kind,::capnp::NotInSchema>),\n    Text(A0),\n}\n",
         "pub type WhichReader<'a,> = Which<::capnp::Result<::capnp::text::Reader<'a>>>;\n",
         "pub type WhichBuilder<'a,> = Which<::capnp::Result<::capnp::text::Builder<'a>>>;\n"},
        {"NoneUsed", "pub enum Which<A0> {\n    A(A0),\n    B(i32),\n}\n",
         "pub type WhichReader<'a,> = Which<::capnp::Result<::capnp::text::Reader<'a>>>;\n",
         "pub type WhichBuilder<'a,> = Which<::capnp::Result<::capnp::text::Builder<'a>>>;\n"},
    };
    // The enum definition is the same text on both sides; only the aliases differ, by Reader or
    // Builder.
    for (const auto& c : cases) {
        UnionText reader = union_text(f, c.structure, Side::Reader);
        UnionText builder = union_text(f, c.structure, Side::Builder);
        EXPECT_EQ(stringify(reader.definition), c.definition) << c.structure;
        EXPECT_EQ(stringify(builder.definition), c.definition) << c.structure;
        EXPECT_EQ(stringify(reader.alias), c.reader_alias) << c.structure;
        EXPECT_EQ(stringify(builder.alias), c.builder_alias) << c.structure;
    }
    // Gen's which signature names the alias with both struct parameters, as its alias above does.
    EXPECT_EQ(to_lines(union_text(f, "Gen", Side::Reader).which, 0)[1],
              "pub fn which(self) -> ::core::result::Result<WhichReader<'a,T,U>, ::capnp::NotInSchema> {");
}

TEST(Unions, WhichNames) {
    // The names are joined with commas inside angle brackets; with none, the bare name is
    // returned.
    EXPECT_EQ(which_enum_name({}), "Which");
    EXPECT_EQ(which_enum_name({"A0", "A1"}), "Which<A0,A1>");
    struct Case {
        Side side;
        WhichForm form;
        std::vector<std::string> param_names;
        UsedParams used;
        const char* alias;
    };
    // The Plain form gives the bare alias name whatever the parameters. The Generic form adds 'a
    // and then the used names in the struct's order, not in the order of used. For example, used
    // {U, T} with parameters T, U gives "T,U", and a used X that is not a parameter is dropped.
    const Case cases[] = {
        {Side::Reader, WhichForm::Plain, {"T"}, {"T"}, "WhichReader"},
        {Side::Builder, WhichForm::Plain, {}, {}, "WhichBuilder"},
        {Side::Builder, WhichForm::Generic, {}, {}, "WhichBuilder<'a,>"},
        {Side::Reader, WhichForm::Generic, {"T", "U"}, {"U", "T"}, "WhichReader<'a,T,U>"},
        {Side::Reader, WhichForm::Generic, {"T", "U", "V"}, {"V", "T"}, "WhichReader<'a,T,V>"},
        {Side::Reader, WhichForm::Generic, {"T"}, {"X"}, "WhichReader<'a,>"},  // a used name from no scope of the struct
    };
    for (const auto& c : cases) {
        EXPECT_EQ(which_alias_name(c.side, c.form, c.param_names, c.used), c.alias);
    }
}

TEST(Unions, PipelineGetters) {
    auto f = Fixture::compile(SCHEMA, "unions.capnp");
    struct Case {
        const char* structure;
        const char* field;
        const char* text;
    };
    // A pointer field reads its own slot: point is 1, any is 3, and svc is 2, turned into a client
    // through as_cap. Groups use noop because their fields live in the same struct. Text, list,
    // enum and Void fields give no getter. Gen's value and boxed keep the struct's parameters in
    // their pipeline types.
    const Case cases[] = {
        {"Foo", "point", R"(pub fn get_point(&self) -> crate::unions_capnp::point::Pipeline {
    ::capnp::capability::FromTypelessPipeline::new(self._typeless.get_pointer_field(1))
}
)"},
        {"Foo", "svc", R"(pub fn get_svc(&self) -> crate::unions_capnp::svc::Client {
    ::capnp::capability::FromClientHook::new(self._typeless.get_pointer_field(2).as_cap())
}
)"},
        {"Foo", "any", R"(pub fn get_any(&self) -> ::capnp::any_pointer::Pipeline {
    ::capnp::capability::FromTypelessPipeline::new(self._typeless.get_pointer_field(3))
}
)"},
        {"Foo", "grp", R"(pub fn get_grp(&self) -> crate::unions_capnp::foo::grp::Pipeline {
    ::capnp::capability::FromTypelessPipeline::new(self._typeless.noop())
}
)"},
        {"Gen", "value", R"(pub fn get_value(&self) -> <T as ::capnp::traits::Pipelined>::Pipeline {
    ::capnp::capability::FromTypelessPipeline::new(self._typeless.get_pointer_field(1))
}
)"},
        {"Gen", "boxed", R"(pub fn get_boxed(&self) -> crate::unions_capnp::gen_::Pipeline<::capnp::text::Owned,U> {
    ::capnp::capability::FromTypelessPipeline::new(self._typeless.get_pointer_field(2))
}
)"},
        // A group nested in a group still carries the parameters of the struct.
        {"Gen", "outer", R"(pub fn get_outer(&self) -> crate::unions_capnp::gen_::outer::Pipeline<T,U> {
    ::capnp::capability::FromTypelessPipeline::new(self._typeless.noop())
}
)"},
        {"Foo", "name", "\n"},
        {"Foo", "count", "\n"},
        {"Foo", "nums", "\n"},
        {"Values", "color", "\n"},
        {"Values", "nothing", "\n"},
    };
    for (const auto& c : cases) {
        // The getter needs only the context and the field model; it takes no side, since a
        // pipeline is the same for both.
        auto text = generate_pipeline_getter(f.ctx(), f.field(c.structure, c.field));
        ASSERT_TRUE(text.has_value()) << c.field << ": " << text.error().display();
        EXPECT_EQ(stringify(*text), c.text) << c.structure << "." << c.field;
    }
}

}  // namespace
}  // namespace tolvane::unions_test
