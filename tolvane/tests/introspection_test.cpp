/*
 * Checks two generated Rust introspection functions: get_field_types, which maps a field index to
 * the introspection of that field's type, and get_annotation_types, which maps a child index and
 * an annotation index to the annotation's type. Tests compile a schema through Fixture and compare
 * the whole function text, including the generic parameters and where clauses of branded structs,
 * the bare panic body for nodes with nothing to list, and brands dropped where instantiation would
 * never end. annotation_branch is also checked alone, both for how it writes one match arm and for
 * how it fails.
 */
#include "emit/introspection.h"

#include <gtest/gtest.h>

#include <capnp/message.h>

#include "support/fixture.h"
#include "support/text_views.h"

namespace tolvane::introspection_test {
namespace {

using testing::Fixture;

std::string field_types(const Fixture& f, std::string_view name) {
    // Both helpers attach the error's display text to the failed expectation and return an empty
    // string, so the comparison that follows fails instead of crashing.
    auto text = generate_get_field_types(f.ctx(), f.model(name));
    EXPECT_TRUE(text.has_value()) << name << ": " << (text ? "" : text.error().display());
    return text ? stringify(*text) : "";
}

std::string annotation_types(const Fixture& f, std::string_view name) {
    auto text = generate_get_annotation_types(f.ctx(), f.model(name));
    EXPECT_TRUE(text.has_value()) << name << ": " << (text ? "" : text.error().display());
    return text ? stringify(*text) : "";
}

// Pair declares the annotation tag inside a generic struct, so its type depends on T and U; User
// applies it through a concrete brand.
const char* const SCHEMA = R"(
annotation note @0xf1c0de0000000001 (struct, field, enum, enumerant) :Text;
annotation flag @0xf1c0de0000000002 (field) :Bool;
struct Empty {}
struct Three $note("s") {
  a @0 :UInt32;
  b @1 :Text $note("x") $flag(true);
  c @2 :List(Empty);
}
enum Color $note("e") { red @0; green @1 $note("g"); }
struct Outer {
  inner :group { x @0 :Bool; }
}
struct Pair(T, U) {
  first @0 :T;
  both :group { second @1 :U; }
  annotation tag @0xf1c0de0000000003 (field) :Text;
  tagged @2 :Bool $tag("t");
}
struct User { a @0 :Bool $Pair(Text, Empty).tag("u"); }
)";

TEST(Introspection, FieldTypesOfAStruct) {
    auto f = Fixture::compile(SCHEMA);
    // Arms are keyed by field index in field order; List(Empty) becomes a struct_list of empty's
    // Owned, and any other index panics.
    EXPECT_EQ(field_types(f, "Three"), R"(pub(crate) fn get_field_types(index: u16) -> ::capnp::introspect::Type {
    match index {
        0 => <u32 as ::capnp::introspect::Introspect>::introspect(),
        1 => <::capnp::text::Owned as ::capnp::introspect::Introspect>::introspect(),
        2 => <::capnp::struct_list::Owned<crate::fixture_capnp::empty::Owned> as ::capnp::introspect::Introspect>::introspect(),
        _ => ::capnp::introspect::panic_invalid_field_index(index),
    }
}
)");
}

TEST(Introspection, StructWithoutFieldsCallsThePanicDirectly) {
    auto f = Fixture::compile(SCHEMA);
    // With no fields there is no match; the body panics for every index.
    EXPECT_EQ(field_types(f, "Empty"), R"(pub(crate) fn get_field_types(index: u16) -> ::capnp::introspect::Type {
    ::capnp::introspect::panic_invalid_field_index(index)
}
)");
}

TEST(Introspection, GroupFieldsNameTheGroupsOwnedType) {
    auto f = Fixture::compile(SCHEMA);
    // A group field gets the group's own Owned type, under its parent's module.
    EXPECT_EQ(field_types(f, "Outer"), R"(pub(crate) fn get_field_types(index: u16) -> ::capnp::introspect::Type {
    match index {
        0 => <crate::fixture_capnp::outer::inner::Owned as ::capnp::introspect::Introspect>::introspect(),
        _ => ::capnp::introspect::panic_invalid_field_index(index),
    }
}
)");
    // In Pair, index 1 is the group both, which carries both T and U though only U is used inside
    // it; the nested annotation tag is not a field, so tagged is index 2. The generic function
    // binds each parameter by Owned.
    EXPECT_EQ(field_types(f, "Pair"), R"(pub(crate) fn get_field_types<T,U>(index: u16) -> ::capnp::introspect::Type where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
    match index {
        0 => <T as ::capnp::introspect::Introspect>::introspect(),
        1 => <crate::fixture_capnp::pair::both::Owned<T,U> as ::capnp::introspect::Introspect>::introspect(),
        2 => <bool as ::capnp::introspect::Introspect>::introspect(),
        _ => ::capnp::introspect::panic_invalid_field_index(index),
    }
}
)");
}

TEST(Introspection, AnnotationArmsComeNodeFirstThenByChild) {
    auto f = Fixture::compile(SCHEMA);
    // The node's own annotations, with child None, come first; then field b, child 1, with its two
    // annotations at indices 0 and 1 in the order written. Fields a and c have none and get no
    // arms.
    EXPECT_EQ(annotation_types(f, "Three"), R"(pub(crate) fn get_annotation_types(child_index: Option<u16>, index: u32) -> ::capnp::introspect::Type {
    match (child_index, index) {
        (None, 0) => <::capnp::text::Owned as ::capnp::introspect::Introspect>::introspect(),
        (Some(1), 0) => <::capnp::text::Owned as ::capnp::introspect::Introspect>::introspect(),
        (Some(1), 1) => <bool as ::capnp::introspect::Introspect>::introspect(),
        _ => ::capnp::introspect::panic_invalid_annotation_indices(child_index, index),
    }
}
)");
    // For the enum, the child is the enumerant green at index 1.
    EXPECT_EQ(annotation_types(f, "Color"), R"(pub(crate) fn get_annotation_types(child_index: Option<u16>, index: u32) -> ::capnp::introspect::Type {
    match (child_index, index) {
        (None, 0) => <::capnp::text::Owned as ::capnp::introspect::Introspect>::introspect(),
        (Some(1), 0) => <::capnp::text::Owned as ::capnp::introspect::Introspect>::introspect(),
        _ => ::capnp::introspect::panic_invalid_annotation_indices(child_index, index),
    }
}
)");
}

TEST(Introspection, NodeWithoutAnnotationsCallsThePanicDirectly) {
    auto f = Fixture::compile(SCHEMA);
    // None of these nodes has an annotation of its own, including the group Outer.inner.
    for (const char* name : {"Empty", "Outer", "Outer.inner", ""}) {
        EXPECT_EQ(annotation_types(f, name), R"(pub(crate) fn get_annotation_types(child_index: Option<u16>, index: u32) -> ::capnp::introspect::Type {
    ::capnp::introspect::panic_invalid_annotation_indices(child_index, index)
}
)") << name;
    }
}

TEST(Introspection, GenericAnnotationCallsItsGetTypeFunction) {
    auto f = Fixture::compile(SCHEMA);
    // Inside Pair, tag's type depends on the struct's parameters, so the arm calls tag's get_type
    // with T and U instead of introspecting a fixed type.
    EXPECT_EQ(annotation_types(f, "Pair"), R"(pub(crate) fn get_annotation_types<T,U>(child_index: Option<u16>, index: u32) -> ::capnp::introspect::Type where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
    match (child_index, index) {
        (Some(2), 0) => crate::fixture_capnp::pair::tag::get_type::<T,U>(),
        _ => ::capnp::introspect::panic_invalid_annotation_indices(child_index, index),
    }
}
)");
    // User applies Pair(Text, Empty).tag, so the same function is called with those concrete types
    // and User stays non-generic.
    EXPECT_EQ(annotation_types(f, "User"), R"(pub(crate) fn get_annotation_types(child_index: Option<u16>, index: u32) -> ::capnp::introspect::Type {
    match (child_index, index) {
        (Some(0), 0) => crate::fixture_capnp::pair::tag::get_type::<::capnp::text::Owned,crate::fixture_capnp::empty::Owned>(),
        _ => ::capnp::introspect::panic_invalid_annotation_indices(child_index, index),
    }
}
)");
}

// rustc instantiates a generic field-type function for each brand its
// fields reach; a field that comes back to its struct with a larger argument
// (polymorphic recursion) would make that never end. Such a field's type is
// given unbound; one that passes parameters on, binds concrete types, permutes
// them or wraps them without coming back keeps its brand.
TEST(Introspection, FieldTypesThatWouldInstantiateForeverAreUnbound) {
    auto f = Fixture::compile(R"(
struct Chain(T) {
  next @0 :Chain(Holder(T));
  same @1 :Chain(T);
  text @2 :Chain(Text);
  box @3 :Holder(Holder(T));
  via @4 :Hop(Holder(T));
  kinds @5 :List(Kind);
  enum Kind { a @0; }
  inner :group { deeper @6 :Chain(Holder(T)); }
  listed @7 :List(Chain(Holder(T)));
}
struct Holder(U) { value @0 :U; }
struct Hop(V) { back @1 :Chain(V); front @0 :Holder(V); }
struct Swap(A, B) { swapped @0 :Swap(B, A); }
struct Plain { chain @0 :Chain(Text); }
)");
    struct Case {
        std::string_view node;
        std::string_view arm;
    };
    // next and listed grow T to Holder(T) on the way back to Chain, so they are unbound, even
    // inside a list; via returns to Chain through Hop's back field with Holder(T), so Hop is
    // unbound too. same, text, box (never returns), kinds and the inner group keep their brands,
    // while deeper inside the group is unbound; Hop's and Swap's own fields only pass on or
    // permute parameters and keep theirs.
    const Case cases[] = {
        {"Chain", "0 => <crate::fixture_capnp::chain::Owned<::capnp::any_pointer::Owned> as"},
        {"Chain", "1 => <crate::fixture_capnp::chain::Owned<T> as"},
        {"Chain", "2 => <crate::fixture_capnp::chain::Owned<::capnp::text::Owned> as"},
        {"Chain", "3 => <crate::fixture_capnp::holder::Owned<crate::fixture_capnp::holder::Owned<T>> as"},
        {"Chain", "4 => <crate::fixture_capnp::hop::Owned<::capnp::any_pointer::Owned> as"},
        {"Chain", "5 => <::capnp::enum_list::Owned<crate::fixture_capnp::chain::Kind> as"},
        {"Chain", "6 => <crate::fixture_capnp::chain::inner::Owned<T> as"},
        {"Chain", "7 => <::capnp::struct_list::Owned<crate::fixture_capnp::chain::Owned<::capnp::any_pointer::Owned>> as"},
        {"Chain.inner", "0 => <crate::fixture_capnp::chain::Owned<::capnp::any_pointer::Owned> as"},
        {"Hop", "0 => <crate::fixture_capnp::holder::Owned<V> as"},
        {"Hop", "1 => <crate::fixture_capnp::chain::Owned<V> as"},
        {"Swap", "0 => <crate::fixture_capnp::swap::Owned<B,A> as"},
        {"Plain", "0 => <crate::fixture_capnp::chain::Owned<::capnp::text::Owned> as"},
    };
    for (const auto& c : cases) {
        std::string text = field_types(f, c.node);
        EXPECT_NE(text.find(c.arm), std::string::npos) << c.node << " has no arm " << c.arm << ":\n" << text;
    }
}

TEST(Introspection, Errors) {
    auto f = Fixture::compile(SCHEMA);
    // Only struct nodes have field types, so the enum Color is rejected.
    EXPECT_EQ(generate_get_field_types(f.ctx(), f.model("Color")), fail("not a struct"));
    EXPECT_EQ(generate_get_field_types(f.ctx(), f.model("")), fail("not a struct"));

    // An annotation use whose id names a struct.
    capnp::MallocMessageBuilder message;
    // A hand-built annotation use whose id is set to a struct's id.
    auto use = message.initRoot<schema::Annotation>();
    use.setId(f.id("Empty"));
    // annotation_branch checks that the referenced node is an annotation before writing; the third
    // argument is the child, the fourth the index.
    EXPECT_EQ(annotation_branch(f.ctx(), use.asReader(), std::nullopt, 0), fail("not an annotation node"));
}

TEST(Introspection, AnnotationBranchWritesTheChildAsAnOption) {
    auto f = Fixture::compile(SCHEMA);
    // Three's first annotation is note on the node itself, of type Text.
    auto use = f.node("Three").getAnnotations()[0];
    // A missing child is written as None, and the index is written as given.
    EXPECT_EQ(annotation_branch(f.ctx(), use, std::nullopt, 7),
              "(None, 7) => <::capnp::text::Owned as ::capnp::introspect::Introspect>::introspect(),");
    // The largest u16 child and the largest u32 index are written in full in decimal.
    EXPECT_EQ(annotation_branch(f.ctx(), use, 65535, 4294967295u),
              "(Some(65535), 4294967295) => <::capnp::text::Owned as ::capnp::introspect::Introspect>::introspect(),");
}

}  // namespace
}  // namespace tolvane::introspection_test
