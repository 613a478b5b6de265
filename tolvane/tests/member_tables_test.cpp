/*
 * Checks the member tables generated for a struct node: fields outside the union, union members
 * ordered by discriminant, and all members ordered by Rust name. The discriminant output also
 * carries the non-union line, so expected() writes all three arrays in the order tables() joins
 * them. Nodes come from a compiled schema through Fixture or from HandNode. HandNode builds a bare
 * struct node directly, so that discriminant layouts the schema compiler would not produce can be
 * checked.
 */
#include <gtest/gtest.h>

#include <capnp/message.h>

#include <utility>
#include <vector>

#include "emit/introspection.h"
#include "support/fixture.h"
#include "support/text_views.h"

namespace tolvane::member_tables_test {
namespace {

using testing::Fixture;

// On failure the EXPECT records it, and the empty result also makes the caller's comparison fail.
std::string tables(schema::Node::Reader reader) {
    NodeModel node = read_node(reader);
    auto by_discriminant = generate_members_by_discriminant(node);
    auto by_name = generate_members_by_name(node);
    EXPECT_TRUE(by_discriminant.has_value() && by_name.has_value());
    if (!by_discriminant || !by_name) return {};
    return stringify(*by_discriminant) + stringify(*by_name);
}

std::string expected(std::string_view nonunion, std::string_view by_discriminant, std::string_view by_name) {
    return "pub(crate) static NONUNION_MEMBERS : &[u16] = &[" + std::string(nonunion) + "];\n" +
           "pub(crate) static MEMBERS_BY_DISCRIMINANT : &[u16] = &[" + std::string(by_discriminant) + "];\n" +
           "pub(crate) static MEMBERS_BY_NAME : &[u16] = &[" + std::string(by_name) + "];\n";
}

// A struct node built by hand, with fields (name, discriminant) in list order.
struct HandNode {
    // The message holds the data that node reads, so it is declared first and must live as long as
    // node is used.
    capnp::MallocMessageBuilder message;
    schema::Node::Reader node;

    explicit HandNode(const std::vector<std::pair<std::string, uint16_t>>& fields) {
        auto builder = message.initRoot<schema::Node>();
        builder.setId(0x1234);
        auto list = builder.initStruct().initFields(fields.size());
        for (unsigned i = 0; i < fields.size(); ++i) {
            list[i].setName(fields[i].first);
            // A discriminant of 0xffff marks a field outside the union, as the cases below show.
            list[i].setDiscriminantValue(fields[i].second);
        }
        node = builder.asReader();
    }
};

TEST(MemberTables, UnionMembersOrderedByDiscriminantNotListPosition) {
    // name and label (0xffff) are non-union at indices 0 and 3; count (index 2) has discriminant 0
    // and value (index 1) has 1, giving "2,1". By name, count, label, name, value give "2,3,0,1".
    HandNode node({{"name", 0xffff}, {"value", 1}, {"count", 0}, {"label", 0xffff}});
    EXPECT_EQ(tables(node.node), expected("0,3", "2,1", "2,3,0,1"));
}

TEST(MemberTables, TablesOfEachStructShape) {
    auto f = Fixture::compile(R"(
using Rust = import "rust.capnp";
struct Empty {}
struct Plain { c @0 :Bool; a @1 :Bool; b @2 :Bool; }
struct AllUnion { union { x @0 :Void; y @1 :Void; } }
struct WithGroups {
  zed :group { q @0 :Bool; }
  alpha @1 :Bool;
  union { beta :group { r @2 :Bool; } gamma @3 :Void; }
}
struct Renamed { zulu @0 :Bool $Rust.name("aardvark"); mike @1 :Bool; }
struct Cases { alpha @0 :Bool; zeta @1 :Bool $Rust.name("Zeta"); other @2 :Bool $Rust.name("alpha"); }
)");
    // For WithGroups, the groups count as members: zed (0) and alpha (1) are non-union, and beta
    // (2) and gamma (3) are in the union. Renamed sorts by its rust.name, so aardvark (0) comes
    // before mike (1).
    const std::pair<const char*, std::string> cases[] = {
        {"Empty", expected("", "", "")},
        {"Plain", expected("0,1,2", "", "1,2,0")},
        {"AllUnion", expected("", "0,1", "0,1")},
        {"WithGroups", expected("0,1", "2,3", "1,2,3,0")},
        {"Renamed", expected("0,1", "", "0,1")},
        // Upper case sorts first; equal names keep list order.
        {"Cases", expected("0,1,2", "", "1,0,2")},
    };
    for (const auto& [name, text] : cases) EXPECT_EQ(tables(f.node(name)), text) << name;
}

TEST(MemberTables, RefuseNodesThatAreNotStructs) {
    auto f = Fixture::compile("enum E { a @0; }\ninterface I {}\n");
    for (const char* name : {"E", "I", ""}) {
        EXPECT_EQ(generate_members_by_discriminant(f.model(name)), fail("not a struct")) << name;
        EXPECT_EQ(generate_members_by_name(f.model(name)), fail("not a struct")) << name;
    }
}

// Union discriminants must run 0 to n-1, each once: a gap, a duplicate, or a start at 1 each throw
// Panic rather than returning an error.
TEST(MemberTables, GapInUnionDiscriminantsIsAnInternalError) {
    HandNode gap({{"a", 0}, {"b", 2}});
    EXPECT_THROW((void)generate_members_by_discriminant(read_node(gap.node)), Panic);
    HandNode twice({{"a", 0}, {"b", 0}});
    EXPECT_THROW((void)generate_members_by_discriminant(read_node(twice.node)), Panic);
    HandNode from_one({{"a", 1}});
    EXPECT_THROW((void)generate_members_by_discriminant(read_node(from_one.node)), Panic);
}

TEST(MemberTables, FieldWithUnreadableNameIsLeftOut) {
    // The field with invalid UTF-8 in its name still counts as non-union ("0,1,2") but is absent
    // from the by-name table ("2,0").
    HandNode node({{"b", 0xffff}, {std::string("\xff\xfe"), 0xffff}, {"a", 0xffff}});
    EXPECT_EQ(tables(node.node), expected("0,1,2", "", "2,0"));
}

}  // namespace
}  // namespace tolvane::member_tables_test
