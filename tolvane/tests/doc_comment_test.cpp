// The schema's doc comments: read into the model only when asked for,
// written as `///` lines that no text can break out of, and placed before
// each item they document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emit/doc_comment.h"
#include "emit/node.h"
#include "support/edit_request.h"
#include "support/fixture.h"
#include "support/text_checks.h"
#include "support/text_views.h"

namespace tolvane::doc_comment_test {
namespace {

using testing::Fixture;

// Each case pairs raw doc text with the exact lines written for it; an empty expectation means no
// comment at all. The fence is one backtick longer than the longest run in the text: three in a
// row give a fence of four, five give six.
TEST(DocComment, EscapedSoThatNoTextLeavesItsComment) {
    struct Case {
        const char* name;
        std::string text;
        std::string lines;  // the comment as written
    };
    // The control and NUL cases use the length constructor, since the plain const char*
    // constructor would stop at the first NUL. In "a\xff\xc3(b", 0xc3 opens a two-byte sequence
    // that '(' cannot continue, so each of the two bytes becomes U+FFFD.
    const std::vector<Case> cases = {
        {"empty", "", ""},
        {"only blank lines", "\n  \n\t\n", ""},
        {"one line, as the compiler gives it", "A point.\n", "/// ```text\n/// A point.\n/// ```\n"},
        {"blank lines at the ends dropped, inside kept", "\n\nfirst\n\nsecond\n\n",
         "/// ```text\n/// first\n///\n/// second\n/// ```\n"},
        {"trailing blanks dropped, leading kept", "  indented   \n", "/// ```text\n///   indented\n/// ```\n"},
        {"CRLF and a lone CR break lines", "a\r\nb\rc\n", "/// ```text\n/// a\n/// b\n/// c\n/// ```\n"},
        {"a fence in the text: a longer fence", "```\nfn main() {}\n```", 
         "/// ````text\n/// ```\n/// fn main() {}\n/// ```\n/// ````\n"},
        {"a longer run of backticks anywhere", "x ````` y", "/// ``````text\n/// x ````` y\n/// ``````\n"},
        {"comment enders and Markdown are text", "*/ <script> [link] # head\n    indented code",
         "/// ```text\n/// */ <script> [link] # head\n///     indented code\n/// ```\n"},
        {"controls escaped, tab kept", std::string("a\x01\tb\x7f\x1b[0m", 9),
         "/// ```text\n/// a\\u{1}\tb\\u{7f}\\u{1b}[0m\n/// ```\n"},
        {"NUL escaped", std::string("a\0b", 3), "/// ```text\n/// a\\u{0}b\n/// ```\n"},
        {"next line, line and paragraph separators escaped", "a\u0085b\u2028c\u2029d",
         "/// ```text\n/// a\\u{85}b\\u{2028}c\\u{2029}d\n/// ```\n"},
        {"bidirectional controls escaped", "\u202eabc\u2066d\u2069\u200f",
         "/// ```text\n/// \\u{202e}abc\\u{2066}d\\u{2069}\\u{200f}\n/// ```\n"},
        {"other text kept as it is", "größe ✓ 名前 \u200d", "/// ```text\n/// größe ✓ 名前 \u200d\n/// ```\n"},
        {"bytes that are not UTF-8 replaced", "a\xff\xc3(b", "/// ```text\n/// a\uFFFD\uFFFD(b\n/// ```\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The std::string_view overload; the Result overload below takes a text the model may have
        // failed to read.
        FormattedText comment = doc_comment(std::string_view(c.text));
        // Empty expectations are checked with empty() so that a text of blank lines or empty
        // groups fails too, not only one that prints as nothing.
        if (c.lines.empty()) {
            EXPECT_TRUE(comment.empty()) << stringify(comment);
        } else {
            EXPECT_EQ(stringify(comment), c.lines);
        }
    }
    // A comment the model could not read fails where it is written.
    Result<std::string_view> unreadable = fail("invalid utf-8 sequence");
    // The failure is passed on, not turned into an empty comment.
    EXPECT_FALSE(doc_comment(unreadable).has_value());
}

// Each kind of item that can carry a doc comment has one here, and y, green and z carry none, so
// that an undocumented item can be checked too.
constexpr std::string_view SCHEMA = R"(
struct Point {
  # A point.
  x @0 :Int32;  # The x coordinate.
  y @1 :Int32;
  union {
    a @2 :Void; # Member a.
    b @3 :Point; # Member b.
  }
  g :group { # A group.
    z @4 :Int32;
  }
}
enum Color { # Colours.
  red @0; # Red.
  green @1;
}
interface Shape { # A shape.
  area @0 () -> (a :Float64); # The area.
  stream @1 (a :Float64) -> stream; # Streamed.
}
const answer :Int32 = 42; # The answer.
const origin :Point = (x = 0); # The origin.
annotation note(struct) :Text; # A note.
)";

// A context over the fixture's request that reads the doc comments.
GeneratorContext with_docs(const Fixture& f) {
    // Only the last argument, true, sets this context apart from the fixture's default one, which
    // reads no comments (as the last checks of the tests below show).
    auto built = GeneratorContext::build(f.request(), {}, {}, "::capnp", std::nullopt, true);
    EXPECT_TRUE(built) << built.error().display();
    return std::move(*built);
}

TEST(DocComment, ReadIntoTheModelOnlyWhenAsked) {
    auto f = Fixture::compile(SCHEMA);
    auto ctx = with_docs(f);
    // A failed read maps to "<error>" so it shows up as a mismatch instead of dereferencing an
    // empty result.
    auto doc = [](const Result<std::string_view>& text) { return text ? std::string(*text) : "<error>"; };
    const NodeModel& point = ctx.model(f.id("Point"));
    EXPECT_EQ(doc(point.doc), "A point.\n");
    // The fields are x, y, a, b and g in that order, so index 3 is b.
    ASSERT_EQ(point.fields.size(), 5u);
    EXPECT_EQ(doc(point.fields[0].doc), "The x coordinate.\n");
    // An undocumented field reads as an empty text, not as an error.
    EXPECT_EQ(doc(point.fields[1].doc), "");
    EXPECT_EQ(doc(point.fields[3].doc), "Member b.\n");
    EXPECT_EQ(doc(ctx.model(f.id("Color")).enumerants[0].doc), "Red.\n");
    EXPECT_EQ(doc(ctx.model(f.id("Shape")).methods[0].doc), "The area.\n");
    EXPECT_EQ(doc(ctx.model(f.id("answer")).doc), "The answer.\n");
    // By default nothing is read.
    EXPECT_EQ(doc(f.model("Point").doc), "");
    EXPECT_EQ(doc(f.model("Point").fields[0].doc), "");
    EXPECT_EQ(doc(f.model("Shape").methods[0].doc), "");
}

// initSourceInfo(2) replaces the whole source info list with these two entries. The first names no
// node and Color gets five member comments for its two enumerants; both extras are ignored, and
// Point, documented in SCHEMA, now reads as empty.
TEST(DocComment, SourceInfoThatMatchesNothingIsPassedOver) {
    auto f = Fixture::compile(SCHEMA);
    std::string bytes = testing::edited_whole_request(f.bytes(), [&](schema::CodeGeneratorRequest::Builder request) {
        auto infos = request.initSourceInfo(2);
        infos[0].setId(0x1234);  // no such node
        infos[0].setDocComment("ghost");
        infos[1].setId(f.id("Color"));
        infos[1].setDocComment("more members than enumerants");
        auto members = infos[1].initMembers(5);
        for (unsigned i = 0; i < 5; ++i) members[i].setDocComment("member");
    });
    auto g = Fixture::from_request(bytes);
    auto ctx = with_docs(g);
    const NodeModel& color = ctx.model(g.id("Color"));
    EXPECT_EQ(*color.doc, "more members than enumerants");
    ASSERT_EQ(color.enumerants.size(), 2u);
    EXPECT_EQ(*color.enumerants[1].doc, "member");
    EXPECT_EQ(*ctx.model(g.id("Point")).doc, "");
}

// The module is always named "name", hence the "pub mod name {" expected below; on failure the
// empty string makes the ordered checks fail as well.
std::string generated(const GeneratorContext& ctx, const Fixture& f, std::string_view name) {
    auto text = generate_node(ctx, f.id(name), "name");
    if (!text) {
        ADD_FAILURE() << name << ": " << text.error().display();
        return "";
    }
    return stringify(*text);
}

// The three lines of a one-line comment at `level`, and `item` after them.
std::string doc(std::string_view text, unsigned level, std::string_view item) {
    // Four blanks per level, as the generator writes them: doc("Red.", 1, "Red = 0,") gives "
    // /// ```text\n    /// Red.\n    /// ```\n    Red = 0,".
    std::string indent(4 * level, ' ');
    return indent + "/// ```text\n" + indent + "/// " + std::string(text) + "\n" + indent + "/// ```\n" + indent +
           std::string(item);
}

// Each comment comes right before what it documents, at its level: the
// module, type, accessors, enumerant, methods, constant.
TEST(DocComment, WrittenBeforeWhatItDocuments) {
    auto f = Fixture::compile(SCHEMA);
    auto ctx = with_docs(f);
    // Each piece must follow the previous one. The x getter appears twice, so its comment is
    // matched twice. set_y has nothing before it because y is undocumented, and the union variants
    // take their members' comments inside Which.
    testing::expect_in_order(generated(ctx, f, "Point"),
                             {doc("A point.", 0, "pub mod name {"),
                              doc("The x coordinate.", 2, "#[inline]\n        pub fn get_x(self)"),  // the reader's
                              doc("The x coordinate.", 2, "#[inline]\n        pub fn get_x(self)"),  // the builder's
                              doc("The x coordinate.", 2, "#[inline]\n        pub fn set_x("),
                              "pub fn set_y(",
                              doc("Member b.", 2, "#[inline]\n        pub fn set_b("),
                              doc("Member b.", 2, "#[inline]\n        pub fn init_b("),
                              doc("A group.", 2, "#[inline]\n        pub fn init_g("),
                              doc("A group.", 2, "pub fn get_g(&self)"),  // the pipeline's
                              "pub enum Which",
                              doc("Member a.", 2, "A(()),"),
                              doc("Member b.", 2, "B(A0),"),
                              doc("A group.", 1, "pub mod g {")});
    testing::expect_in_order(generated(ctx, f, "Color"),
                             {doc("Colours.", 0, "#[repr(u16)]"), doc("Red.", 1, "Red = 0,\n    Green = 1,")});
    std::string shape = generated(ctx, f, "Shape");
    testing::expect_in_order(shape, {doc("A shape.", 0, "pub mod name {"), doc("The area.", 2, "pub fn area_request("),
                                     doc("Streamed.", 2, "pub fn stream_request(")});
    // Checked as a sequence of its own, so these method comments make no claim about their order
    // relative to the request functions.
    testing::expect_in_order(shape, {doc("The area.", 2, "fn area("), doc("Streamed.", 2, "fn stream(")});
    // The whole output of a constant is its comment and its one line.
    EXPECT_EQ(generated(ctx, f, "answer"), doc("The answer.", 0, "pub const ANSWER: i32 = 42;\n"));
    EXPECT_TRUE(generated(ctx, f, "origin").starts_with(doc("The origin.", 0, "pub static ORIGIN:")));
    EXPECT_TRUE(generated(ctx, f, "note").starts_with(doc("A note.", 0, "pub mod note {")));

    // Without them, no comment is written.
    for (const char* name : {"Point", "Color", "Shape", "answer", "origin", "note"}) {
        // With the fixture's default context, "///" appears nowhere in any item's output.
        EXPECT_EQ(generated(f.ctx(), f, name).find("///"), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace tolvane::doc_comment_test
