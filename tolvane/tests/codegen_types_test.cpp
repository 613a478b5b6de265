/*
 * Tests how Cap'n Proto schema types are rendered as Rust type text. Each test compiles a small
 * schema through Fixture, looks up nodes or fields by name, and compares the strings produced for
 * a chosen Leaf, the form a type takes as Reader, Builder, Owned, Pipeline, Client and so on.
 * Generic parameters reach that text through scope_chain and parameters_in_scope, so several tests
 * pin how the parameters of enclosing structs and interfaces are gathered and in what order.
 * Failures come back as error values, and the tests compare their messages.
 */
#include "types/codegen_types.h"

#include <gtest/gtest.h>

#include "support/fixture.h"

namespace tolvane::codegen_types_test {
namespace {

using testing::Fixture;

// Shared schema with one field per kind the renderer must handle: primitive and nested lists,
// struct, enum and interface lists, generics both bound and unbound, AnyPointer, and a capability
// list that the renderer refuses.
const char* TYPES_SCHEMA = R"(
struct Plain { a @0 :Int32; }
enum Color { red @0; }
interface Iface {}
struct Outer(T) {
  struct Inner(U) { u @0 :U; }
  inner @0 :Inner(Data);
  own @1 :T;
  nested @2 :Nested;
  struct Nested { x @0 :T; }
}
struct User {
  ints @0 :List(Int32);
  intLists @1 :List(List(Int32));
  plains @2 :List(Plain);
  voids @3 :List(Void);
  color @4 :Color;
  plain @5 :Plain;
  bound @6 :Outer(Text).Inner(Data);
  unbound @7 :Outer;
  ifaces @8 :List(Iface);
  texts @9 :List(Text);
  colors @10 :List(Color);
  any @11 :AnyPointer;
  iface @12 :Iface;
  anys @13 :List(Capability);
}
)";

// One table row: the struct and field to look up, the leaf to render it as, and the exact text
// expected.
struct TypeCase {
    const char* struct_name;
    const char* field;
    Leaf leaf;
    const char* expected;
};

// Enums ignore the leaf, so color is the same text as Reader and as Owned. Outer(Text).Inner(Data)
// lists the outer argument before the inner one. An unbound Outer fills T with
// ::capnp::any_pointer::Owned. A bare type parameter T is plain T only as Owned and is otherwise
// projected through a trait.
TEST(TypeString, RendersEachKindForItsLeaf) {
    auto f = Fixture::compile(TYPES_SCHEMA, "types.capnp");
    const std::string m = "crate::types_capnp";
    const std::vector<TypeCase> cases = {
        {"User", "ints", Leaf::reader("'a"), "::capnp::primitive_list::Reader<'a,i32>"},
        {"User", "intLists", Leaf::reader("'a"), "::capnp::list_list::Reader<'a,::capnp::primitive_list::Owned<i32>>"},
        {"User", "plains", Leaf::owned(), "::capnp::struct_list::Owned<crate::types_capnp::plain::Owned>"},
        {"User", "voids", Leaf::reader("'a"), "::capnp::primitive_list::Reader<'a,()>"},
        {"User", "color", Leaf::reader("'a"), "crate::types_capnp::Color"},
        {"User", "color", Leaf::owned(), "crate::types_capnp::Color"},
        {"User", "plain", Leaf::owned(), "crate::types_capnp::plain::Owned"},
        {"User", "plain", Leaf::reader(""), "crate::types_capnp::plain::Reader<>"},
        {"User", "plain", Leaf::builder("'a"), "crate::types_capnp::plain::Builder<'a>"},
        {"User", "bound", Leaf::reader("'a"),
         "crate::types_capnp::outer::inner::Reader<'a,::capnp::text::Owned,::capnp::data::Owned>"},
        {"User", "unbound", Leaf::pipeline(), "crate::types_capnp::outer::Pipeline<::capnp::any_pointer::Owned>"},
        {"User", "ifaces", Leaf::reader("'a"), "::capnp::capability_list::Reader<'a,crate::types_capnp::iface::Client>"},
        {"User", "texts", Leaf::builder("'a"), "::capnp::text_list::Builder<'a>"},
        {"User", "colors", Leaf::owned(), "::capnp::enum_list::Owned<crate::types_capnp::Color>"},
        {"User", "any", Leaf::reader("'a"), "::capnp::any_pointer::Reader<'a>"},
        {"User", "any", Leaf::pipeline(), "::capnp::any_pointer::Pipeline"},
        {"User", "iface", Leaf::client(), "crate::types_capnp::iface::Client"},
        {"User", "iface", Leaf::server_dispatch(), "crate::types_capnp::iface::ServerDispatch::<_T>"},
        {"Outer", "own", Leaf::reader("'a"), "<T as ::capnp::traits::Owned>::Reader<'a>"},
        {"Outer", "own", Leaf::builder("'b"), "<T as ::capnp::traits::Owned>::Builder<'b>"},
        {"Outer", "own", Leaf::owned(), "T"},
        {"Outer", "own", Leaf::pipeline(), "<T as ::capnp::traits::Pipelined>::Pipeline"},
        {"Outer", "nested", Leaf::reader("'a"), "crate::types_capnp::outer::nested::Reader<'a,T>"},
        {"Outer", "inner", Leaf::owned(), "crate::types_capnp::outer::inner::Owned<T,::capnp::data::Owned>"},
    };
    // ASSERT_TRUE ends the test at the first render error, so later rows only run once every
    // earlier row has rendered. EXPECT_EQ reports a mismatch and carries on.
    for (const auto& c : cases) {
        auto type = f.field(c.struct_name, c.field).type;
        auto text = type_string(f.ctx(), type, c.leaf);
        ASSERT_TRUE(text) << c.field << ": " << text.error().display();
        EXPECT_EQ(*text, c.expected) << c.struct_name << "." << c.field << " as " << c.leaf.display();
    }
}

// A type parameter has text only for Reader, Builder, Owned and Pipeline. Client, Server,
// ServerDispatch and get_type all fail with the same unimplemented error instead of producing
// text.
TEST(TypeString, RefusesWhatHasNoRustType) {
    auto f = Fixture::compile(TYPES_SCHEMA, "types.capnp");
    auto anys = type_string(f.ctx(), f.field("User", "anys").type, Leaf::reader("'a"));
    ASSERT_FALSE(anys);
    EXPECT_EQ(anys.error(), Error::failed("List(AnyPointer) is unsupported"));
    for (const Leaf& leaf : {Leaf::client(), Leaf::server(), Leaf::server_dispatch(), Leaf::get_type()}) {
        auto own = type_string(f.ctx(), f.field("Outer", "own").type, leaf);
        ASSERT_FALSE(own);
        EXPECT_EQ(own.error(), Error::unimplemented("unimplemented any_pointer leaf"));
    }
}

// A field's type text is made once and read for each leaf its accessors need,
// in any order: no leaf may leave anything behind for the next.
TEST(TypeText, OneTextPerFieldServesEveryLeaf) {
    // Compiled without a file name, so paths fall under crate::fixture_capnp, as m below spells
    // out.
    auto f = Fixture::compile(R"(
struct Outer(T) {
  struct Inner(U) { u @0 :U; }
  bound @0 :Inner(Text);
  own @1 :T;
  g :group { x @2 :T; }
  items @3 :List(Inner(T));
  name @4 :Text;
  count @5 :UInt16;
}
)");
    const std::string m = "crate::fixture_capnp::outer";
    // Each field lists its leaves in its own order, and the same text must come out whatever leaf
    // was asked for before.
    struct Case {
        const char* field;
        std::vector<std::pair<Leaf, std::string>> leaves;
    };
    // Inner(Text) inside Outer(T) carries Outer's T implicitly, giving
    // Reader<'a,T,::capnp::text::Owned>. List(Inner(T)) binds U to T as well, hence Owned<T,T>. An
    // empty lifetime drops its comma, so Builder("") yields struct_list::Builder<...> with no
    // leading comma.
    const std::vector<Case> cases = {
        {"bound",
         {{Leaf::reader("'a"), m + "::inner::Reader<'a,T,::capnp::text::Owned>"},
          {Leaf::owned(), m + "::inner::Owned<T,::capnp::text::Owned>"},
          {Leaf::builder("'_"), m + "::inner::Builder<'_,T,::capnp::text::Owned>"},
          {Leaf::pipeline(), m + "::inner::Pipeline<T,::capnp::text::Owned>"},
          {Leaf::get_type(), m + "::inner::get_type::<T,::capnp::text::Owned>"}}},
        {"own",
         {{Leaf::owned(), "T"},
          {Leaf::reader("'a"), "<T as ::capnp::traits::Owned>::Reader<'a>"},
          {Leaf::pipeline(), "<T as ::capnp::traits::Pipelined>::Pipeline"},
          {Leaf::builder("'a"), "<T as ::capnp::traits::Owned>::Builder<'a>"}}},
        {"g",
         {{Leaf::builder("'a"), m + "::g::Builder<'a,T>"},
          {Leaf::owned(), m + "::g::Owned<T>"},
          {Leaf::reader("'a"), m + "::g::Reader<'a,T>"}}},
        {"items",
         {{Leaf::reader("'a"), "::capnp::struct_list::Reader<'a," + m + "::inner::Owned<T,T>>"},
          {Leaf::owned(), "::capnp::struct_list::Owned<" + m + "::inner::Owned<T,T>>"},
          {Leaf::builder(""), "::capnp::struct_list::Builder<" + m + "::inner::Owned<T,T>>"}}},
        {"name",
         {{Leaf::builder("'a"), "::capnp::text::Builder<'a>"},
          {Leaf::owned(), "::capnp::text::Owned"},
          {Leaf::reader("'_"), "::capnp::text::Reader<'_>"}}},
        {"count", {{Leaf::reader("'a"), "u16"}, {Leaf::owned(), "u16"}}},
    };
    // Batch form: one text per field, indexed by field.index, which is why its size must equal the
    // model's field count.
    auto texts = field_type_texts(f.ctx(), f.model("Outer"));
    ASSERT_TRUE(texts) << texts.error().display();
    ASSERT_EQ(texts->size(), f.model("Outer").fields.size());
    for (const auto& c : cases) {
        const FieldModel& field = f.field("Outer", c.field);
        // Single-field form. It must agree with the batch entry on every leaf.
        auto made = field_type_text(f.ctx(), field);
        ASSERT_TRUE(made) << c.field << ": " << made.error().display();
        for (const auto& [leaf, expected] : c.leaves) {
            EXPECT_EQ(made->text(leaf), expected) << c.field << " as " << leaf.display();
            EXPECT_EQ(leaf_text((*texts)[field.index], leaf), expected) << c.field << " as " << leaf.display();
        }
    }
}

// User's anys field cannot be rendered, so the batch for the whole struct is that error rather
// than a partial list.
TEST(TypeText, FieldTypesOfAStructStopAtTheFirstFieldThatHasNoRustType) {
    auto f = Fixture::compile(TYPES_SCHEMA, "types.capnp");
    EXPECT_EQ(field_type_texts(f.ctx(), f.model("User")), fail("List(AnyPointer) is unsupported"));
    // A type made with an error keeps it for every leaf.
    auto anys = field_type_text(f.ctx(), f.field("User", "anys"));
    for (const Leaf& leaf : {Leaf::reader("'a"), Leaf::owned()}) {
        EXPECT_EQ(leaf_text(anys, leaf), fail("List(AnyPointer) is unsupported"));
    }
}

// is_parameter returns a result, dereferenced here. Only the field typed T counts; an AnyPointer
// field does not, even though an unbound parameter renders as any_pointer.
TEST(TypeString, IsParameterOnlyForTypeParameters) {
    auto f = Fixture::compile(TYPES_SCHEMA, "types.capnp");
    EXPECT_TRUE(*is_parameter(f.field("Outer", "own").type));
    EXPECT_FALSE(*is_parameter(f.field("User", "any").type));
    EXPECT_FALSE(*is_parameter(f.field("User", "plain").type));
}

// display keeps the angle brackets even for an empty lifetime ("Builder<>"), while get_type has
// none. bare_name drops the lifetime, and equality compares the lifetime too.
TEST(Leaf, DisplayAndBareName) {
    EXPECT_EQ(Leaf::reader("'a").display(), "Reader<'a>");
    EXPECT_EQ(Leaf::builder("").display(), "Builder<>");
    EXPECT_EQ(Leaf::get_type().display(), "get_type");
    EXPECT_EQ(Leaf::reader("'a").bare_name(), "Reader");
    EXPECT_EQ(Leaf::reader("'a"), Leaf::reader("'a"));
    EXPECT_NE(Leaf::reader("'a"), Leaf::reader("'b"));
}

// Every spelling is empty for zero arguments, so callers can splice them in unconditionally. With
// ["T"]: listed "T", bracketed "<T>", after_lifetime ",T" (for Reader<'a,T>), turbofish "::<T>",
// each_with_comma "T,".
TEST(GenericArgs, EachSpellingIsEmptyForNoArguments) {
    struct Case {
        std::vector<std::string> items;
        const char* listed;
        const char* bracketed;
        const char* after_lifetime;
        const char* turbofish;
        const char* each_with_comma;
    };
    const Case cases[] = {
        {{}, "", "", "", "", ""},
        {{"T"}, "T", "<T>", ",T", "::<T>", "T,"},
        {{"T", "::capnp::text::Owned"}, "T,::capnp::text::Owned", "<T,::capnp::text::Owned>",
         ",T,::capnp::text::Owned", "::<T,::capnp::text::Owned>", "T,::capnp::text::Owned,"},
    };
    for (const auto& c : cases) {
        GenericArgs arguments(c.items);
        EXPECT_EQ(arguments.empty(), c.items.empty());
        EXPECT_EQ(arguments.listed(), c.listed);
        EXPECT_EQ(arguments.bracketed(), c.bracketed);
        EXPECT_EQ(arguments.after_lifetime(), c.after_lifetime);
        EXPECT_EQ(arguments.turbofish(), c.turbofish);
        EXPECT_EQ(arguments.each_with_comma(), c.each_with_comma);
    }
}

// The two ways up from a node differ only for implicit method structs, whose
// scope id is 0 but whose parent is their interface.
TEST(ScopeChain, ParentMapReachesTheInterfaceOfAnImplicitStruct) {
    auto f = Fixture::compile(R"(
struct Outer(T) {
  struct Inner(U) { g :group { x @0 :U; } }
}
interface Box(T) { get @0 (key :T) -> (); }
)");
    // f.id("") is the file node, the top of every chain.
    uint64_t file = f.id(""), outer = f.id("Outer"), inner = f.id("Outer.Inner"), group = f.id("Outer.Inner.g");
    // For an ordinary group both links walk the same way: g, then Inner, then Outer, then the
    // file.
    for (ScopeLink link : {ScopeLink::ParentMap, ScopeLink::ScopeIds}) {
        EXPECT_EQ(scope_chain(f.ctx(), group, link, "test"), (std::vector<uint64_t>{group, inner, outer, file}));
    }
    uint64_t box = f.id("Box");
    // The parameter struct that the compiler creates for method get.
    uint64_t params = f.node("Box").getInterface().getMethods()[0].getParamStructType();
    // Through the parent map: params, then Box, then the file.
    EXPECT_EQ(scope_chain(f.ctx(), params, ScopeLink::ParentMap, "test"), (std::vector<uint64_t>{params, box, f.id("")}));
    // Through scope ids the chain stops at the struct itself.
    EXPECT_EQ(scope_chain(f.ctx(), params, ScopeLink::ScopeIds, "test"), (std::vector<uint64_t>{params}));
}

// A group takes every parameter in scope, outer first: g inside Inner(U) inside Outer(T) gets T,U.
// Reader and Builder put the lifetime in front, while Pipeline and Owned have none. A group
// without parameters has no brackets at all, as Plain.h's Pipeline and Owned show.
TEST(GroupTypePath, EachLeafWithTheParametersInScope) {
    auto f = Fixture::compile(R"(
struct Outer(T) {
  struct Inner(U) { g :group { x @0 :U; } }
}
struct Plain { h :group { y @0 :Int32; } }
)");
    struct Case {
        const char* group;
        Leaf leaf;
        const char* path;
    };
    const Case cases[] = {
        {"Outer.Inner.g", Leaf::reader("'a"), "crate::fixture_capnp::outer::inner::g::Reader<'a,T,U>"},
        {"Outer.Inner.g", Leaf::builder("'a"), "crate::fixture_capnp::outer::inner::g::Builder<'a,T,U>"},
        {"Outer.Inner.g", Leaf::pipeline(), "crate::fixture_capnp::outer::inner::g::Pipeline<T,U>"},
        {"Outer.Inner.g", Leaf::owned(), "crate::fixture_capnp::outer::inner::g::Owned<T,U>"},
        {"Plain.h", Leaf::reader("'a"), "crate::fixture_capnp::plain::h::Reader<'a>"},
        {"Plain.h", Leaf::pipeline(), "crate::fixture_capnp::plain::h::Pipeline"},
        {"Plain.h", Leaf::owned(), "crate::fixture_capnp::plain::h::Owned"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(group_type_path(f.ctx(), f.id(c.group), c.leaf), c.path) << c.group << " " << c.leaf.display();
    }
}

// Outer.Inner gathers the enclosing T before its own U.
TEST(ParametersTexts, WorkedExampleWithOuterAndOwnParameter) {
    auto f = Fixture::compile(R"(
struct Outer(T) {
  struct Inner(U) { u @0 :U; }
}
struct Single(T) { t @0 :T; }
struct Plain {}
)");
    auto texts = parameters_texts(f.ctx(), f.model("Outer.Inner"));
    EXPECT_EQ(texts.param_names, (std::vector<std::string>{"T", "U"}));
    EXPECT_EQ(texts.params, "T,U");
    EXPECT_EQ(texts.bracketed_params, "<T,U>");
    // Each where clause ends with a trailing space so it can sit directly before a following
    // token.
    EXPECT_EQ(texts.where, "where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned ");
    EXPECT_EQ(texts.where_static, "where T:'static + ::capnp::traits::Owned, U:'static + ::capnp::traits::Owned ");
    EXPECT_EQ(texts.pipeline_where,
              "where T: ::capnp::traits::Pipelined, <T as ::capnp::traits::Pipelined>::Pipeline: "
              "::capnp::capability::FromTypelessPipeline, U: ::capnp::traits::Pipelined, <U as "
              "::capnp::traits::Pipelined>::Pipeline: ::capnp::capability::FromTypelessPipeline ");
    // Several parameters go into a tuple inside PhantomData; one parameter is used bare (see
    // Single below), not as a one-element tuple.
    EXPECT_EQ(texts.phantom_type, "_phantom: ::core::marker::PhantomData<(T,U)>");
    // The value side names no parameters, leaving inference to fill them in.
    EXPECT_EQ(texts.phantom_value, "_phantom: ::core::marker::PhantomData,");

    EXPECT_EQ(parameters_texts(f.ctx(), f.model("Single")).phantom_type, "_phantom: ::core::marker::PhantomData<T>");
    // A struct with no parameters gets empty texts, so the same templates work without a special
    // case.
    auto plain = parameters_texts(f.ctx(), f.model("Plain"));
    EXPECT_TRUE(plain.param_names.empty());
    EXPECT_EQ(plain.where, "");
    EXPECT_EQ(plain.phantom_value, "");
}

// ScopeLink::ParentMap is what lets the method's parameter struct reach Box and its T; ScopeIds
// stops at the struct itself, as ScopeChain shows above.
TEST(DoBranding, InterfaceMethodStructsSeeTheInterfaceParameters) {
    auto f = Fixture::compile(R"(
interface Box(T) {
  get @0 (key :T) -> (value :T);
}
)");
    auto method = f.node("Box").getInterface().getMethods()[0];
    auto params = parameters_in_scope(f.ctx(), method.getParamStructType(), ScopeLink::ParentMap, Unreadable::Panics);
    ASSERT_TRUE(params);
    EXPECT_EQ(*params, (std::vector<std::string>{"T"}));
}

}  // namespace
}  // namespace tolvane::codegen_types_test
