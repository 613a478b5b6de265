#include "base/formatted_text.h"

#include <gtest/gtest.h>

#include "tolvane/error.h"

namespace tolvane::formatted_text_test {
namespace {

TEST(FormattedText, FlattensWithFourBlanksPerLevel) {
    FormattedText tree(std::vector<FormattedText>{
        line("a"), indent(std::vector<FormattedText>{line("b"), indent(line("c"))}), blank(), line("}")});
    EXPECT_EQ(stringify(tree), "a\n    b\n        c\n\n}\n");
    // Deep levels, around the longest run of blanks copied at once.
    for (unsigned level : {3u, 63u, 64u, 65u, 300u}) {
        FormattedText deep;
        deep.append_line(level, "x");
        EXPECT_EQ(stringify(deep), std::string(level * 4, ' ') + "x\n") << level;
    }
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

TEST(FormattedText, EqualityComparesLinesAndLevels) {
    EXPECT_EQ(FormattedText(std::vector<FormattedText>{line("a")}), line("a"));
    EXPECT_NE(line(""), blank());
    EXPECT_NE(FormattedText(std::vector<FormattedText>{line("a"), line("b")}), line("ab"));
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
    EXPECT_TRUE(group.empty());         // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(stringify(moved), "a\n    b\n\n\n");
    moved = moved;
    EXPECT_EQ(stringify(moved), "a\n    b\n\n\n");
    moved = copy;
    EXPECT_EQ(moved, copy);
    moved.push(moved);
    EXPECT_EQ(stringify(moved), "a\n    b\n\na\n    b\n\n");
    EXPECT_EQ(sizeof(FormattedText), 16u);
}

// A large text given up into another is linked, not copied; every way of
// nesting, copying and comparing such a text gives the lines a flat one does.
TEST(FormattedText, LargeTextsNestedByMoveGiveTheSameLines) {
    auto large = [](std::string_view tag) {
        FormattedText text;
        for (int i = 0; i < 600; ++i) {
            if (i % 7 == 0) text.append_blank();
            text.append_line(i % 3, std::string(tag) + std::to_string(i));
        }
        return text;
    };
    // The expected lines, written out flat.
    auto flat = [&](std::string_view tag, unsigned levels) {
        std::string out;
        large(tag).write_to(out, levels);
        return out;
    };
    const std::string a1 = flat("a", 1), a2 = flat("a", 2), b0 = flat("b", 0);
    struct Case {
        const char* name;
        std::function<FormattedText()> make;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a block at a level", [&] { return render("x {\n    «b»\n}"_t, {{"b", large("a")}}); }, "x {\n" + a1 + "}\n"},
        {"nested twice",
         [&] {
             FormattedText inner = render("y {\n    «b»\n}"_t, {{"b", large("a")}});
             return render("x {\n    «b»\n    «c»\n}"_t, {{"b", std::move(inner)}, {"c", large("b")}});
         },
         "x {\n    y {\n" + a2 + "    }\n" + flat("b", 1) + "}\n"},
        {"pushed into a text with lines",
         [&] {
             FormattedText text = line("x");
             text.push(large("a"));
             text.push(line("y"));
             return text;
         },
         "x\n" + flat("a", 0) + "y\n"},
        {"joined, then indented",
         [&] { return indent(std::vector<FormattedText>{line("x"), large("a"), large("b")}); },
         "    x\n" + a1 + flat("b", 1)},
        {"copied, then the copy appended to itself",
         [&] {
             FormattedText text = render("«b»\n«c»"_t, {{"b", line("x")}, {"c", large("a")}});
             FormattedText copy = text;
             text = FormattedText();
             copy.push(copy);
             return copy;
         },
         "x\n" + flat("a", 0) + "x\n" + flat("a", 0)},
        {"a linked text copied into another at a level",
         [&] {
             FormattedText linked = render("x\n«b»"_t, {{"b", large("b")}});
             FormattedText text = line("y");
             text.append(linked, 2);
             return text;
         },
         "y\n        x\n" + flat("b", 2)},
        {"rendered onto a text with lines, twice",
         [&] {
             FormattedText text = line("x");
             render_onto(text, "y {\n    «b»\n    «c»\n}"_t, {{"b", large("a")}, {"c", line("z")}});
             render_onto(text, "«b»\nw"_t, {{"b", large("b")}});
             return text;
         },
         "x\ny {\n" + a1 + "    z\n}\n" + flat("b", 0) + "w\n"},
        {"rendered onto an empty text, then onto a linked one",
         [&] {
             FormattedText text;
             render_onto(text, "«b»"_t, {{"b", large("a")}});
             render_onto(text, "    «c»"_t, {{"c", line("z")}});
             return text;
         },
         flat("a", 0) + "    z\n"},
    };
    for (const auto& c : cases) {
        FormattedText text = c.make();
        EXPECT_EQ(stringify(text), c.expected) << c.name;
        std::string streamed;
        text.stream([&](std::string_view piece) { streamed += piece; });
        EXPECT_EQ(streamed, c.expected) << c.name;
        // Equal to the same lines held flat (the large texts hold no empty lines).
        FormattedText flat_text;
        for (size_t at = 0; at < c.expected.size();) {
            size_t end = c.expected.find('\n', at);
            std::string_view l(c.expected.data() + at, end - at);
            size_t blanks = l.find_first_not_of(' ');
            if (l.empty()) {
                flat_text.append_blank();
            } else {
                flat_text.append_line(blanks / 4, l.substr(blanks));
            }
            at = end + 1;
        }
        EXPECT_EQ(text, flat_text) << c.name;
        EXPECT_EQ(FormattedText(text), flat_text) << c.name;
        flat_text.append_line(0, "z");
        EXPECT_NE(text, flat_text) << c.name;
    }
    ASSERT_GT(b0.size(), 4096u) << "large enough to be linked";
}

// A copy that would nest a linked text too deep fails before the copy shares
// the linked buffer: each text still frees only its own (a shared one would be
// freed twice when both go).
TEST(FormattedText, CopyNestedTooDeepFailsWithoutSharingALinkedBuffer) {
    FormattedText large;
    for (int i = 0; i < 200; ++i) large.append_line(0, "a line long enough to make the text large " + std::to_string(i));
    FormattedText holder;
    holder.append_line(0, "holder");
    holder.append(std::move(large), 65000);
    FormattedText target;
    target.append_line(0, "target");
    EXPECT_THROW(target.append(holder, 1000), Panic);
    EXPECT_EQ(target, line("target"));
}

TEST(FormattedText, ToLinesAtALevel) {
    auto lines = to_lines(FormattedText(std::vector<FormattedText>{line("a"), blank(), indent(line("b"))}), 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"    a", "", "        b"}));
}

// Every template test runs both forms: the literal parsed while compiling
// ("…"_t) and the same text parsed at the call.
#define BOTH_FORMS(check, literal) \
    check(literal##_t);            \
    check(std::string_view(literal))

TEST(Template, ReadsLikeTheOutput) {
    FormattedText body(std::vector<FormattedText>{line("x();"), line("y();")});
    auto check = [&](const auto& tmpl) {
        FormattedText tree = render(tmpl, {{"params", "T"}, {"where", "where T: X "}, {"body", body}, {"tail", ""}});
        EXPECT_EQ(stringify(tree),
                  "impl <T> Reader<'_,T> where T: X  {\n"
                  "    pub fn f(&self) {\n"
                  "        x();\n"
                  "        y();\n"
                  "    }\n"
                  "\n"
                  "    \n"
                  "}\n");
    };
    BOTH_FORMS(check, R"(
impl <«params»> Reader<'_,«params»> «where» {
    pub fn f(&self) {
        «body»
    }

    «tail»
}
)");
}

TEST(Template, DeeperJumpsAndNumbers) {
    auto check = [](const auto& tmpl) {
        EXPECT_EQ(stringify(render(tmpl, {{"n", 7u}, {"expr", "value"}})), "7 => {\n        value\n}\n");
    };
    BOTH_FORMS(check, R"(
«n» => {
        «expr»
}
)");
}

TEST(Template, EdgesOfTheText) {
    // One leading and one trailing newline are dropped; more stay as blank lines.
    auto empty = [](const auto& tmpl) { EXPECT_EQ(stringify(render(tmpl)), "\n") << "empty"; };
    BOTH_FORMS(empty, "\n");
    auto blanks = [](const auto& tmpl) { EXPECT_EQ(stringify(render(tmpl)), "a\n\n") << "blanks"; };
    BOTH_FORMS(blanks, "\na\n\n");
    // A lone hole at a level takes a text as one line there, and a block's
    // lines keep their own nesting below that level.
    auto lone = [](const auto& tmpl) {
        FormattedText block(std::vector<FormattedText>{line("b"), indent(line("c")), blank()});
        EXPECT_EQ(stringify(render(tmpl, {{"t", "x"}, {"b", std::move(block)}})),
                  "    x\n        b\n            c\n\n");
    };
    BOTH_FORMS(lone, "    «t»\n        «b»");
    // «» names the hole with the empty name, and holes next to each other both fill.
    auto adjacent = [](const auto& tmpl) { EXPECT_EQ(fill(tmpl, {{"", "1"}, {"a", 2}}), "12a"); };
    BOTH_FORMS(adjacent, "«»«a»a");
}

TEST(Template, FillsOneLine) {
    auto check = [](const auto& tmpl) {
        EXPECT_EQ(fill(tmpl, {{"Name", "Foo"}, {"tps", ""}}), "pub type FooParams<> = x;");
        EXPECT_EQ(fill(tmpl, {{"tps", std::string("A, B")}, {"Name", "Foo"}}), "pub type FooParams<A, B> = x;");
        // Rendered, a one-line template is that one line at level 0.
        EXPECT_EQ(render(tmpl, {{"Name", "Foo"}, {"tps", "A"}}), line("pub type FooParams<A> = x;"));
    };
    // Numbers of every width and sign, at their extremes.
    auto numbers = [](const auto& tmpl) {
        EXPECT_EQ(fill(tmpl, {{"a", INT64_MIN}, {"b", UINT64_MAX}, {"c", uint8_t{200}}, {"d", int8_t{-5}}}),
                  "-9223372036854775808 18446744073709551615 200 -5");
    };
    BOTH_FORMS(numbers, "«a» «b» «c» «d»");
    BOTH_FORMS(check, "pub type «Name»Params<«tps»> = x;");
}

TEST(Template, HolesAreStrict) {
    auto two = [](const auto& tmpl) {
        EXPECT_THROW(fill(tmpl, {{"a", "1"}}), Panic);
        EXPECT_THROW(fill(tmpl, {{"a", "1"}, {"a", "1"}}), Panic);
        EXPECT_THROW(fill(tmpl, {{"a", "1"}, {"b", "2"}, {"c", "3"}}), Panic);
        EXPECT_THROW(fill(tmpl, {{"a", "1"}, {"b", "2"}, {"a", "3"}}), Panic);
        EXPECT_THROW(fill(tmpl, {{"a", "1"}, {"c", "2"}}), Panic);  // as many values as holes, one misnamed
        EXPECT_THROW(fill(tmpl, {{"a", "1"}, {"a", "2"}}), Panic);
        EXPECT_THROW(fill(tmpl, {{"a", "1"}, {"b", line("block")}}), Panic);
        EXPECT_EQ(fill(tmpl, {{"b", "2"}, {"a", "1"}}), "1 2");
    };
    BOTH_FORMS(two, "«a» «b»");
    auto one = [](const auto& tmpl) { EXPECT_THROW(fill(tmpl, {{"a", "1"}, {"b", "2"}}), Panic); };
    BOTH_FORMS(one, "«a»");
    auto none = [](const auto& tmpl) { EXPECT_THROW(fill(tmpl, {{"a", "1"}}), Panic); };
    BOTH_FORMS(none, "no holes");
    auto inline_block = [](const auto& tmpl) { EXPECT_THROW(render(tmpl, {{"a", line("block")}}), Panic); };
    BOTH_FORMS(inline_block, "x «a» y");
    auto block_twice = [](const auto& tmpl) { EXPECT_THROW(render(tmpl, {{"a", line("block")}}), Panic); };
    BOTH_FORMS(block_twice, "«a»\n«a»");
    auto block_alone_and_inline = [](const auto& tmpl) {
        EXPECT_THROW(render(tmpl, {{"a", line("block")}}), Panic);
        EXPECT_EQ(stringify(render(tmpl, {{"a", "t"}})), "t\nx t\n");
    };
    BOTH_FORMS(block_alone_and_inline, "«a»\nx «a»");
    // Malformed templates do not compile in the first form; at the call they end the run.
    EXPECT_THROW(render("  odd indentation"), Panic);
    EXPECT_THROW(fill("x «a"), Panic);
}

}  // namespace
}  // namespace tolvane::formatted_text_test
