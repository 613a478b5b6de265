// The node frame: what a file's text holds and in which order.
#include "emit/node.h"

#include <gtest/gtest.h>

#include "support/fixture.h"
#include "support/text_views.h"

namespace tolvane::node_test {
namespace {

using testing::Fixture;

// The `pub mod` lines of a text, in order, with their indentation.
std::vector<std::string> module_lines(const FormattedText& text) {
    // Each matching line is kept whole, leading spaces included, so the indentation shows how deep
    // each module is nested.
    std::vector<std::string> found;
    for (const auto& line : to_lines(text, 0)) {
        if (line.find("pub mod ") != std::string::npos) found.push_back(line);
    }
    return found;
}

// A file whose only content is a `using` alias has no declarations, so its frame is an empty list
// of texts and renders to no lines at all.
TEST(NodeFrame, FileWithoutDeclarationsHasNoLines) {
    auto f = Fixture::compile("using X = Int32;\n");
    auto text = generate_node(f.ctx(), f.id(""), "fixture");
    ASSERT_TRUE(text) << text.error().display();
    EXPECT_EQ(*text, FormattedText(std::vector<FormattedText>{}));
    EXPECT_TRUE(to_lines(*text, 0).empty());
}

// Expected order: Zed, then its nested struct and that struct's own nested struct, then Zed's
// group after them even though it is declared first, then Alpha. Alpha has the smaller id, so it
// would come first under id order.
TEST(NodeFrame, DeclarationsInListOrderNestedLastGroupsAfterNested) {
    // Ids are chosen so that id order and declaration order disagree.
    auto f = Fixture::compile(R"(
struct Zed @0xf000000000000001 {
  inner :group { x @0 :Int32; }
  struct Nested @0xf000000000000002 {
    struct Deeper @0xf000000000000005 {}
  }
}
struct Alpha @0xa000000000000001 {}
)");
    auto text = generate_node(f.ctx(), f.id(""), "fixture");
    ASSERT_TRUE(text) << text.error().display();
    // Each nesting level adds four spaces, which is how the expected lines tell `deeper` (two
    // levels) from `inner` (one level).
    EXPECT_EQ(module_lines(*text), (std::vector<std::string>{
                                       "pub mod zed {",
                                       "    pub mod nested {",
                                       "        pub mod deeper {",
                                       "    pub mod inner {",
                                       "pub mod alpha {",
                                   }));
}

// The error of a single nested declaration makes the whole file fail, and no partial text is
// returned.
TEST(NodeFrame, AFailingDeclarationFailsTheFile) {
    auto f = Fixture::compile(R"(
struct Holder {
  const bad :List(Int32) = [1, 2];
  struct Inner { anys @0 :List(Capability); }
}
)");
    auto text = generate_node(f.ctx(), f.id(""), "fixture");
    ASSERT_FALSE(text);
    // The error that is expected is the one raised by the `List(Capability)` field in Inner.
    EXPECT_EQ(text.error(), Error::failed("List(AnyPointer) is unsupported"));
}

}  // namespace
}  // namespace tolvane::node_test
