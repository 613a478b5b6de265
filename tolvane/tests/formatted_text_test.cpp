#include "codegen/formatted_text.h"

#include <gtest/gtest.h>

#include "tolvane/error.h"

namespace tolvane {
namespace {

TEST(FormattedText, FlattensWithFourBlanksPerLevel) {
    FormattedText tree(std::vector<FormattedText>{
        line("a"), indent(std::vector<FormattedText>{line("b"), indent(line("c"))}), blank(), line("}")});
    EXPECT_EQ(stringify(tree), "a\n    b\n        c\n\n}\n");
}

TEST(FormattedText, BlankIsNeverIndentedButEmptyLineIs) {
    EXPECT_EQ(stringify(indent(indent(indent(blank())))), "\n");
    EXPECT_EQ(stringify(indent(line(""))), "    \n");
}

TEST(FormattedText, EmptyTreesGiveOneNewline) {
    EXPECT_EQ(stringify(indent(FormattedText())), "\n");
    EXPECT_EQ(stringify(FormattedText(std::vector<FormattedText>{FormattedText()})), "\n");
    EXPECT_TRUE(to_lines(indent(FormattedText()), 0).empty());
}

TEST(FormattedText, EqualityComparesFormAndContent) {
    EXPECT_NE(FormattedText(std::vector<FormattedText>{line("a")}), line("a"));
    EXPECT_EQ(blank(), blank());
    EXPECT_EQ(indent(line("x")), indent(line("x")));
    EXPECT_NE(indent(line("x")), line("x"));
    FormattedText copy = indent(std::vector<FormattedText>{line("a"), blank()});
    FormattedText other = copy;
    EXPECT_EQ(copy, other);
}

TEST(FormattedText, OwnershipCopiesDeeplyAndMovesLeaveAnEmptyGroup) {
    FormattedText group;
    group.push(line("a"));
    group.push(indent(line("b")));
    group.push(line(""));
    FormattedText copy = group;
    group.push(blank());
    EXPECT_EQ(stringify(copy), "a\n    b\n\n");
    EXPECT_EQ(stringify(group), "a\n    b\n\n\n");

    FormattedText moved = std::move(group);
    EXPECT_EQ(group, FormattedText());  // NOLINT(bugprone-use-after-move): the moved-from state is defined
    EXPECT_EQ(moved.elements().size(), 4u);
    moved = moved;
    EXPECT_EQ(moved.elements().size(), 4u);
    moved = copy;
    EXPECT_EQ(moved, copy);
    EXPECT_EQ(sizeof(FormattedText), 16u);
}

TEST(FormattedText, ToLinesAtALevel) {
    auto lines = to_lines(FormattedText(std::vector<FormattedText>{line("a"), blank(), indent(line("b"))}), 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"    a", "", "        b"}));
}

TEST(Template, ReadsLikeTheOutput) {
    FormattedText body(std::vector<FormattedText>{line("x();"), line("y();")});
    FormattedText tree = render(R"(
impl <«params»> Reader<'_,«params»> «where» {
    pub fn f(&self) {
        «body»
    }

    «tail»
}
)",
                                {{"params", "T"}, {"where", "where T: X "}, {"body", body}, {"tail", ""}});
    EXPECT_EQ(stringify(tree),
              "impl <T> Reader<'_,T> where T: X  {\n"
              "    pub fn f(&self) {\n"
              "        x();\n"
              "        y();\n"
              "    }\n"
              "\n"
              "    \n"
              "}\n");
}

TEST(Template, DeeperJumpsAndNumbers) {
    FormattedText tree = render(R"(
«n» => {
        «expr»
}
)",
                                {{"n", 7u}, {"expr", "value"}});
    EXPECT_EQ(stringify(tree), "7 => {\n        value\n}\n");
}

TEST(Template, FillsOneLine) {
    EXPECT_EQ(fill("pub type «Name»Params<«tps»> = x;", {{"Name", "Foo"}, {"tps", ""}}), "pub type FooParams<> = x;");
}

TEST(Template, HolesAreStrict) {
    EXPECT_THROW(fill("«a» «b»", {{"a", "1"}}), Panic);
    EXPECT_THROW(fill("«a»", {{"a", "1"}, {"b", "2"}}), Panic);
    EXPECT_THROW(render("x «a» y", {{"a", line("block")}}), Panic);
    EXPECT_THROW(render("  odd indentation"), Panic);
    EXPECT_THROW(render("«a»\n«a»", {{"a", line("block")}}), Panic);
}

}  // namespace
}  // namespace tolvane
