#include "base/formatted_text.h"

#include <gtest/gtest.h>

#include "support/text_views.h"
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

// Equality compares what a text is made of, not how it prints: lines and
// levels, blank lines, and the blocks that push and the group constructor
// make (the setter's group resets keep a line that a group already holds).
TEST(FormattedText, EqualityComparesPartsNotPrintedLines) {
    auto group = [](std::vector<FormattedText> elements) { return FormattedText(std::move(elements)); };
    auto lines = [](std::initializer_list<std::string_view> texts) {
        FormattedText text;
        for (auto t : texts) text.append_line(0, t);
        return text;
    };
    auto pushed = [](std::vector<FormattedText> elements) {
        FormattedText text;
        for (auto& element : elements) text.push(std::move(element));
        return text;
    };
    struct Case {
        const char* name;
        FormattedText a;
        FormattedText b;
        bool equal;
    };
    Case cases[] = {
        {"a group holding one line is not the line", group({line("a")}), line("a"), false},
        {"a group in a group is not the group", group({group({line("a")})}), group({line("a")}), false},
        {"a group of two lines is not the two lines", group({line("a"), line("b")}), lines({"a", "b"}), false},
        {"nor is it a group of one group of them", group({line("a"), line("b")}), group({lines({"a", "b"})}), false},
        {"pushed one by one are their parts", pushed({line("a"), indent(line("b"))}), [] {
             FormattedText text = line("a");
             text.append_line(1, "b");
             return text;
         }(),
         true},
        {"not a group of them", pushed({line("a"), line("b")}), group({line("a"), line("b")}), false},
        {"an element with no lines is no block", group({line("a"), FormattedText(), group({})}), group({line("a")}),
         true},
        {"an empty line is not a blank one", line(""), blank(), false},
        {"two lines are not one", lines({"a", "b"}), line("ab"), false},
        {"blank lines are equal", blank(), blank(), true},
        {"levels count", indent(line("x")), line("x"), false},
        {"the same level", indent(line("x")), indent(line("x")), true},
        {"a rendered template is its lines", render("a\nb"_t), lines({"a", "b"}), true},
        {"a block hole adds the block's parts", render("«b»"_t, {{"b", group({line("a")})}}), group({line("a")}), true},
        {"a text hole alone on its line is a line", render("«b»"_t, {{"b", "a"}}), line("a"), true},
        {"appended lines are not a block", [] {
             FormattedText text = line("x");
             text.append(line("y"), 1);
             return text;
         }(),
         [] {
             FormattedText text = line("x");
             text.append(FormattedText(std::vector<FormattedText>{line("y")}), 1);
             return text;
         }(),
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        EXPECT_EQ(c.b == c.a, c.equal) << c.name;
        FormattedText copy = c.a;
        EXPECT_EQ(copy, c.a) << c.name;
    }
    // What the group resets do: a slot line is kept when the list holds it only inside a group.
    std::vector<FormattedText> resets;
    resets.push_back(group({line("clear(0);")}));
    EXPECT_EQ(std::find(resets.begin(), resets.end(), line("clear(0);")), resets.end());
}

TEST(FormattedText, OwnershipCopiesDeeplyAndMovesLeaveAnEmptyText) {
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
    const FormattedText& itself = moved;  // self-assignment, through a reference: clang warns of `moved = moved`
    moved = itself;
    EXPECT_EQ(stringify(moved), "a\n    b\n\n\n");
    moved = copy;
    EXPECT_EQ(moved, copy);
    moved.push(moved);
    EXPECT_EQ(stringify(moved), "a\n    b\n\na\n    b\n\n");
    moved.append(moved, 1);
    EXPECT_EQ(to_lines(moved, 0).size(), 12u);
}

namespace {

// A text large enough to be listed aside when it is given up into another.
FormattedText large(std::string_view tag) {
    FormattedText text;
    for (int i = 0; i < 600; ++i) {
        if (i % 7 == 0) text.append_blank();
        text.append_line(i % 3, std::string(tag) + std::to_string(i));
    }
    return text;
}

// The expected lines, written out from a text held in one piece.
std::string flat(std::string_view tag, unsigned levels) { return text_at(large(tag), levels); }

// The lines of `printed` as one text with nothing listed aside and no blocks.
FormattedText lines_of(const std::string& printed) {
    FormattedText text;
    for (size_t at = 0; at < printed.size();) {
        size_t end = printed.find('\n', at);
        std::string_view l(printed.data() + at, end - at);
        size_t blanks = l.find_first_not_of(' ');
        if (l.empty()) {
            text.append_blank();
        } else {
            text.append_line(blanks / 4, l.substr(blanks));
        }
        at = end + 1;
    }
    return text;
}

}  // namespace

// A large text given up into another is listed aside, not copied; every way
// of nesting, copying and comparing such a text gives the lines a flat one does.
TEST(FormattedText, LargeTextsNestedByMoveGiveTheSameLines) {
    const std::string a1 = flat("a", 1), a2 = flat("a", 2), b0 = flat("b", 0);
    struct Case {
        const char* name;
        std::function<FormattedText()> make;
        std::string expected;
        bool blocks;  // holds blocks, so it differs from its lines alone
    };
    const std::vector<Case> cases = {
        {"a block at a level", [&] { return render("x {\n    «b»\n}"_t, {{"b", large("a")}}); }, "x {\n" + a1 + "}\n",
         false},
        {"nested twice",
         [&] {
             FormattedText inner = render("y {\n    «b»\n}"_t, {{"b", large("a")}});
             return render("x {\n    «b»\n    «c»\n}"_t, {{"b", std::move(inner)}, {"c", large("b")}});
         },
         "x {\n    y {\n" + a2 + "    }\n" + flat("b", 1) + "}\n", false},
        {"appended to a text with lines",
         [&] {
             FormattedText text = line("x");
             text.append(large("a"), 0);
             text.append(line("y"), 0);
             return text;
         },
         "x\n" + flat("a", 0) + "y\n", false},
        {"small texts each holding one, one after the other",
         [&] {
             FormattedText first = render("y\n«b»"_t, {{"b", large("a")}});
             FormattedText second = render("z\n«b»"_t, {{"b", large("b")}});
             return render("x {\n    «b»\n    «c»\n}"_t, {{"b", std::move(first)}, {"c", std::move(second)}});
         },
         "x {\n    y\n" + a1 + "    z\n" + flat("b", 1) + "}\n", false},
        {"room reserved, then lines past it and a large one",
         [&] {
             FormattedText text = line("x");
             text.reserve(2, 2);
             text.append_line(1, "y");
             text.append_line(0, "a line longer than the room reserved");
             text.append(large("a"), 1);
             return text;
         },
         "x\n    y\na line longer than the room reserved\n" + a1, false},
        {"a group holding it pushed into a text with lines",
         [&] {
             FormattedText text = line("x");
             text.push(FormattedText(std::vector<FormattedText>{large("a")}));
             text.push(line("y"));
             return text;
         },
         "x\n" + flat("a", 0) + "y\n", true},
        {"joined, then indented",
         [&] { return indent(std::vector<FormattedText>{line("x"), large("a"), large("b")}); },
         "    x\n" + a1 + flat("b", 1), true},
        {"copied, then the copy appended to itself",
         [&] {
             FormattedText text = render("«b»\n«c»"_t, {{"b", line("x")}, {"c", large("a")}});
             FormattedText copy = text;
             text = FormattedText();
             copy.push(copy);
             return copy;
         },
         "x\n" + flat("a", 0) + "x\n" + flat("a", 0), false},
        {"a text holding a large one copied into another at a level",
         [&] {
             FormattedText holding = render("x\n«b»"_t, {{"b", large("b")}});
             FormattedText text = line("y");
             text.append(holding, 2);
             return text;
         },
         "y\n        x\n" + flat("b", 2), false},
        {"rendered onto a text with lines, twice",
         [&] {
             FormattedText text = line("x");
             render_onto(text, "y {\n    «b»\n    «c»\n}"_t, {{"b", large("a")}, {"c", line("z")}});
             render_onto(text, "«b»\nw"_t, {{"b", large("b")}});
             return text;
         },
         "x\ny {\n" + a1 + "    z\n}\n" + flat("b", 0) + "w\n", false},
        {"rendered onto an empty text, then onto one holding a large text",
         [&] {
             FormattedText text;
             render_onto(text, "«b»"_t, {{"b", large("a")}});
             render_onto(text, "    «c»"_t, {{"c", line("z")}});
             return text;
         },
         flat("a", 0) + "    z\n", false},
    };
    for (const auto& c : cases) {
        FormattedText text = c.make();
        EXPECT_EQ(stringify(text), c.expected) << c.name;
        EXPECT_EQ(FormattedText(text), text) << c.name;
        EXPECT_EQ(FormattedText(text), c.make()) << c.name;
        // The same lines held flat (the large texts hold no empty lines).
        FormattedText flat_text = lines_of(c.expected);
        EXPECT_EQ(text == flat_text, !c.blocks) << c.name;
        flat_text.append_line(0, "z");
        EXPECT_NE(text, flat_text) << c.name;
    }
    ASSERT_GT(b0.size(), 4096u) << "large enough to be listed aside";
}

// The writer hands out pieces of at most 64 KiB and a few lines more, in order.
TEST(FormattedText, WrittenInPieces) {
    FormattedText text = line("first");
    for (int i = 0; i < 40; ++i) text.push(large(std::to_string(i)));
    std::string expected = "first\n";
    for (int i = 0; i < 40; ++i) expected += flat(std::to_string(i), 0);
    std::vector<size_t> sizes;
    std::string all;
    ASSERT_TRUE(stream(text, 0, [&](std::string_view piece) {
        sizes.push_back(piece.size());
        all += piece;
    }));
    EXPECT_EQ(all, expected);
    ASSERT_GT(sizes.size(), 2u);
    for (size_t i = 0; i + 1 < sizes.size(); ++i) {
        EXPECT_GE(sizes[i], 64u * 1024) << i;
        EXPECT_LT(sizes[i], 64u * 1024 + 4096) << i;
    }
}

// A produced block is made each time the writer reaches it, its pieces
// written at its place and level however it was nested (moved into a
// template's hole, copied, listed aside within a large text, inside another
// produced block), and only then.
TEST(FormattedText, ProducedBlocksAreMadeWhereTheWriterReachesThem) {
    int made = 0;
    auto two_lines = [&made] {
        return FormattedText::produced([&made](const FormattedText::Put& put) -> Result<> {
            ++made;
            TRY_VOID(put(line("p")));
            return put(indent(line("q")));
        });
    };
    struct Case {
        const char* name;
        std::function<FormattedText()> make;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"alone", two_lines, "p\n    q\n"},
        {"in a template's hole", [&] { return render("x {\n    «b»\n}"_t, {{"b", two_lines()}}); },
         "x {\n    p\n        q\n}\n"},
        {"copied into a text at a level",
         [&] {
             const FormattedText block = two_lines();
             FormattedText text = line("x");
             text.append(block, 2);
             text.append(block, 0);
             return text;
         },
         "x\n        p\n            q\np\n    q\n"},
        {"in a group, between lines",
         [&] { return FormattedText(std::vector<FormattedText>{line("a"), indent(two_lines()), line("b")}); },
         "a\n    p\n        q\nb\n"},
        {"inside a large text listed aside",
         [&] {
             FormattedText inner = large("a");
             inner.push(two_lines());
             return render("x {\n    «b»\n}"_t, {{"b", std::move(inner)}});
         },
         "x {\n" + flat("a", 1) + "    p\n        q\n}\n"},
        {"produced by a produced block",
         [&] {
             return FormattedText::produced([&](const FormattedText::Put& put) -> Result<> {
                 TRY_VOID(put(line("o")));
                 return put(indent(two_lines()));
             });
         },
         "o\n    p\n        q\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        made = 0;
        const FormattedText text = c.make();
        EXPECT_EQ(made, 0) << "made before it is written";
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text_at(text, 0), c.expected);
        int once = made;
        EXPECT_GE(once, 1);
        EXPECT_EQ(text_at(text, 0), c.expected) << "written twice";
        EXPECT_EQ(made, 2 * once);
    }
}

// A produced block equals itself and its copies, not another producer that
// writes the same lines; the first error of a producer or of the sink ends
// the write with that error, and a producer's put answers the sink's error.
TEST(FormattedText, ProducedBlocksCompareByIdentityAndEndTheWriteOnError) {
    auto writes_p = [] { return FormattedText::produced([](const FormattedText::Put& put) { return put(line("p")); }); };
    const FormattedText one = writes_p();
    FormattedText copy = line("x");
    copy.append(one, 1);
    FormattedText same = line("x");
    same.append(one, 1);
    EXPECT_EQ(copy, same);
    FormattedText other = line("x");
    other.append(writes_p(), 1);
    EXPECT_NE(copy, other);
    FormattedText deeper = line("x");
    deeper.append(one, 2);
    EXPECT_NE(copy, deeper);

    bool went_on = false;
    FormattedText failing = line("before");
    failing.push(FormattedText::produced([&](const FormattedText::Put& put) -> Result<> {
        TRY_VOID(put(line("made")));
        return fail("the producer failed");
    }));
    failing.push(FormattedText::produced([&](const FormattedText::Put&) -> Result<> {
        went_on = true;
        return {};
    }));
    std::string out;
    auto result = failing.write_to(out, 0, [](std::string&) -> Result<> { return {}; });
    EXPECT_EQ(result, fail("the producer failed"));
    EXPECT_EQ(out, "before\nmade\n");
    EXPECT_FALSE(went_on);

    // The sink fails at the first full chunk: the producer sees the error from put and stops.
    int pieces = 0;
    FormattedText many = FormattedText::produced([&](const FormattedText::Put& put) -> Result<> {
        for (int i = 0; i < 1000; ++i, ++pieces) TRY_VOID(put(large(std::to_string(i))));
        return {};
    });
    out.clear();
    result = many.write_to(out, 0, [](std::string&) -> Result<> { return fail("disk full"); });
    EXPECT_EQ(result, fail("disk full"));
    EXPECT_LT(pieces, 100);
}

// The same blocks compare equal however they are held: copied into the
// records or listed aside, and with the large text's lines in either place.
TEST(FormattedText, EqualWhetherCopiedOrListedAside) {
    const FormattedText a = large("a");
    FormattedText copied = line("x");
    copied.append(a, 1);  // copied into the records
    FormattedText aside = line("x");
    aside.append(large("a"), 1);  // listed aside
    EXPECT_EQ(copied, aside);
    EXPECT_EQ(FormattedText(std::vector<FormattedText>{copied}), FormattedText(std::vector<FormattedText>{aside}));
    EXPECT_NE(FormattedText(std::vector<FormattedText>{copied}), aside);
    FormattedText other = line("x");
    other.append(large("b"), 1);
    EXPECT_NE(copied, other);
    FormattedText deeper = line("x");
    deeper.append(large("a"), 2);
    EXPECT_NE(copied, deeper);
}

// A copy that would nest a text listed aside too deep fails before it
// changes the text it is copied into.
TEST(FormattedText, CopyNestedTooDeepFailsWithoutChangingTheTarget) {
    FormattedText holder;
    holder.append_line(0, "holder");
    holder.append(large("a"), 65000);
    FormattedText target;
    target.append_line(0, "target");
    EXPECT_THROW(target.append(holder, 1000), Panic);
    EXPECT_EQ(target, line("target"));
    EXPECT_THROW(target.append_line(65536, "x"), Panic);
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

// The writing of a template must agree with its sizing; where it does not
// (here a template whose sizes were changed by hand), the run ends.
TEST(Template, WritesExactlyWhatItSized) {
    Template block = "x «a»\n    «b»"_t;
    block.block_size.literals += 3;
    EXPECT_THROW(render(block, {{"a", "1"}, {"b", line("y")}}), Panic);
    FormattedText onto = line("kept");
    block.block_size.literals -= 3;
    block.block_size.lines += 1;
    EXPECT_THROW(render_onto(onto, block, {{"a", "1"}, {"b", line("y")}}), Panic);
    Template one = "x «a»"_t;
    one.line_size.literals += 1;
    EXPECT_THROW(fill(one, {{"a", "1"}}), Panic);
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
