/*
 * Checks that schema nodes and pointer values written out as static word arrays read back as the
 * same data. Each test compiles VALUES through the Fixture. It then asks word_array_declaration,
 * node_word_array_declaration or generate_pointer_constant for text. That text is either compared
 * verbatim, or turned back into words with parse_words and handed to read_back as a one-segment
 * message. Each array is expected to hold the target's word count plus one word for the root
 * pointer.
 */
#include "types/pointer_constants.h"

#include <capnp/message.h>
#include <capnp/serialize.h>
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <sstream>

#include "support/fixture.h"
#include "support/text_views.h"

namespace tolvane::pointer_constants_test {
namespace {

using testing::Fixture;

// The schema gives a struct default whose kids list nests further pointers, an Int32 list, a Text
// list and an empty-struct constant, so the cases cover struct, list, text-list and zero-size
// targets.
constexpr std::string_view VALUES = R"(
struct Empty {}
struct Inner {
  a @0 :Int32;
  t @1 :Text;
  kids @2 :List(Inner);
}
struct Holder {
  s @0 :Inner = (a = 5, t = "x", kids = [(a = 1), (a = 2, t = "yz")]);
  n @1 :Inner;
}
const xs :List(Int32) = [1, 2, 3];
const names :List(Text) = ["a", "bc"];
const empty :Empty = ();
)";

// The words of an emitted array, read back from its text. Every word line must
// hold exactly eight bytes, and the declared length must match the lines. The
// bytes are gathered first: a word cannot be copied (with clang), so the
// words are made once, in place.
std::vector<capnp::word> parse_words(const std::string& text) {
    // Captures the declared length N from "[::capnp::Word; N] = [". The pattern names ::capnp
    // literally, so output under another runtime root is checked as whole text instead of through
    // this function.
    static const std::regex header(R"(static \w+: \[::capnp::Word; (\d+)\] = \[)");
    // Used with regex_match, so the whole line must be a single word call with eight decimal
    // fields and a trailing comma.
    static const std::regex word_line(
        R"( *::capnp::word\((\d+), (\d+), (\d+), (\d+), (\d+), (\d+), (\d+), (\d+)\),)");
    std::vector<kj::byte> bytes;
    size_t declared = 0;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);) {
        std::smatch m;
        if (std::regex_search(l, m, header)) {
            declared = std::stoul(m[1]);
        } else if (l.find("::word(") != std::string::npos) {
            EXPECT_TRUE(std::regex_match(l, m, word_line)) << l;
            // After a failed regex_match the match results are empty, so this skips the line
            // instead of reading groups that do not exist.
            if (m.empty()) continue;
            for (int i = 0; i < 8; ++i) {
                // stoul accepts "300" and "007", so the range check and the round-trip comparison
                // catch them; for example "007" parses to 7, prints as "7" and fails the equality.
                unsigned long b = std::stoul(m[i + 1]);
                EXPECT_LE(b, 255u) << l;
                EXPECT_EQ(m[i + 1].str(), std::to_string(b)) << "leading zeros in " << l;
                bytes.push_back(static_cast<kj::byte>(b));
            }
        }
    }
    // Every matched line adds exactly eight bytes, so this division leaves no remainder.
    std::vector<capnp::word> words(bytes.size() / sizeof(capnp::word));
    // memcpy is skipped for an empty vector because data() may be null there.
    if (!bytes.empty()) std::memcpy(words.data(), bytes.data(), bytes.size());
    // declared stays 0 when no header was seen, so words without a header fail here.
    EXPECT_EQ(declared, words.size());
    return words;
}

// The root of a one-segment message made of `words`.
template <class Check>
void read_back(const std::vector<capnp::word>& words, Check&& check) {
    // The segment views the vector's storage in place, so check runs before this function returns.
    kj::ArrayPtr<const capnp::word> segments[] = {kj::arrayPtr<const capnp::word>(words.data(), words.size())};
    capnp::SegmentArrayMessageReader reader(kj::arrayPtr(segments, 1));
    check(reader);
}

TEST(WordArray, EncodedNodesRoundTrip) {
    auto f = Fixture::compile(VALUES);
    for (std::string_view name : {"Inner", "Holder", "Empty", ""}) {
        schema::Node::Reader node = f.node(name);
        // The declaration is built from the Fixture's model of the node, while the comparison
        // below uses the compiled node reader.
        auto text = node_word_array_declaration(f.ctx(), "ENCODED_NODE", f.model(name), Visibility::Crate);
        ASSERT_TRUE(text) << name;
        auto words = parse_words(stringify(*text));
        // Sized exactly: the node and everything below it, plus the root pointer.
        EXPECT_EQ(words.size(), node.totalSize().wordCount + 1) << name;
        read_back(words, [&](capnp::MessageReader& reader) {
            auto copy = reader.getRoot<schema::Node>();
            // Canonical bytes compare content regardless of how the emitted message lays it out.
            EXPECT_EQ(capnp::canonicalize(copy).asBytes(), capnp::canonicalize(node).asBytes()) << name;
            EXPECT_EQ(copy.getId(), node.getId()) << name;
        });
    }
}

TEST(WordArray, ValuesRoundTrip) {
    auto f = Fixture::compile(VALUES);
    struct Case {
        std::string_view what;
        capnp::AnyPointer::Reader value;
    };
    const Case cases[] = {
        {"struct default", value_pointers(f.field("Holder", "s").default_value)[0]},
        {"list constant", value_pointers(f.node("xs").getConst().getValue())[0]},
        {"text list constant", value_pointers(f.node("names").getConst().getValue())[0]},
        {"empty struct constant", value_pointers(f.node("empty").getConst().getValue())[0]},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.value.isNull()) << c.what;
        auto text = word_array_declaration(f.ctx(), "DEFAULT", c.value, Visibility::Crate);
        ASSERT_TRUE(text) << c.what;
        auto words = parse_words(stringify(*text));
        // For the empty struct, targetSize is zero words, so the array is the root pointer alone,
        // one word, as the next test shows in full.
        EXPECT_EQ(words.size(), c.value.targetSize().wordCount + 1) << c.what;
        read_back(words, [&](capnp::MessageReader& reader) {
            // AnyPointer equality compares the pointed-to content, not addresses.
            EXPECT_TRUE(reader.getRoot<capnp::AnyPointer>() == c.value) << c.what;
        });
    }
}

TEST(WordArray, SizeZeroIsTheRootPointerAlone) {
    auto f = Fixture::compile(VALUES);
    struct Case {
        std::string_view what;
        capnp::AnyPointer::Reader value;
        Visibility visibility;
        std::string expected;
    };
    const Case cases[] = {
        {"null pointer", capnp::AnyPointer::Reader(), Visibility::Private, R"(static X: [::capnp::Word; 1] = [
    ::capnp::word(0, 0, 0, 0, 0, 0, 0, 0),
];
)"},
        // A struct with no sections points at offset -1.
        {"empty struct", value_pointers(f.node("empty").getConst().getValue())[0], Visibility::Crate,
         R"(pub(crate) static X: [::capnp::Word; 1] = [
    ::capnp::word(252, 255, 255, 255, 0, 0, 0, 0),
];
)"},
    };
    // The expected texts differ in prefix: Private emits none and Crate emits "pub(crate) ".
    for (const auto& c : cases) {
        auto text = word_array_declaration(f.ctx(), "X", c.value, c.visibility);
        ASSERT_TRUE(text) << c.what;
        EXPECT_EQ(stringify(*text), c.expected) << c.what;
    }
}

TEST(WordArray, PublicOptionChangesOnlyThePrefix) {
    auto f = Fixture::compile(VALUES);
    const NodeModel& node = f.model("Inner");
    std::string shown = stringify(*node_word_array_declaration(f.ctx(), "ENCODED_NODE", node, Visibility::Crate));
    std::string hidden = stringify(*node_word_array_declaration(f.ctx(), "ENCODED_NODE", node, Visibility::Private));
    ASSERT_TRUE(shown.starts_with("pub(crate) static ENCODED_NODE: [::capnp::Word; "));
    // With the prefix removed, the crate text must equal the private text exactly.
    EXPECT_EQ(shown.substr(std::string_view("pub(crate) ").size()), hidden);
}

TEST(WordArray, RuntimeRootNamesWordAndType) {
    auto f = Fixture::compile(VALUES);
    GeneratorContext ctx = f.ctx();
    // The runtime root replaces ::capnp in both the element type and each word constructor.
    ctx.runtime_root = "crate::rt";
    auto text = word_array_declaration(ctx, "X", capnp::AnyPointer::Reader(), Visibility::Private);
    EXPECT_EQ(stringify(*text), R"(static X: [crate::rt::Word; 1] = [
    crate::rt::word(0, 0, 0, 0, 0, 0, 0, 0),
];
)");
}

TEST(WordArray, MalformedValueIsAnError) {
    // A struct pointer whose target lies beyond the one-word segment.
    capnp::word segment;
    const kj::byte bytes[8] = {20, 0, 0, 0, 1, 0, 0, 0};
    std::memcpy(&segment, bytes, 8);
    kj::ArrayPtr<const capnp::word> segments[] = {kj::arrayPtr(&segment, 1)};
    // The reader is built by hand over the single word, so the malformed pointer reaches
    // word_array_declaration as the result with a Failed kind, not as an exception.
    capnp::SegmentArrayMessageReader reader(kj::arrayPtr(segments, 1));
    // The Fixture is compiled only to supply a generator context.
    auto f = Fixture::compile(VALUES);
    auto text = word_array_declaration(f.ctx(), "X", reader.getRoot<capnp::AnyPointer>(), Visibility::Private);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind, ErrorKind::Failed);
}

TEST(PointerConstant, Layout) {
    auto f = Fixture::compile(VALUES);
    auto constant = f.node("xs").getConst();
    auto text = generate_pointer_constant(f.ctx(), "XS", constant.getType(), value_pointers(constant.getValue())[0]);
    ASSERT_TRUE(text);
    // Three words: one root pointer plus two words for three 4-byte elements (12 bytes padded to
    // 16).
    EXPECT_EQ(stringify(*text), R"(pub static XS: ::capnp::constant::Reader<::capnp::primitive_list::Owned<i32>> = {
    static WORDS: [::capnp::Word; 3] = [
        ::capnp::word(1, 0, 0, 0, 28, 0, 0, 0),
        ::capnp::word(1, 0, 0, 0, 2, 0, 0, 0),
        ::capnp::word(3, 0, 0, 0, 0, 0, 0, 0),
    ];
    static ARENA: ::capnp::private::arena::GeneratedCodeArena = ::capnp::private::arena::GeneratedCodeArena::new(&WORDS);
    ::capnp::constant::Reader::new(&ARENA)
};
)");
}

TEST(PointerConstant, TypeTextErrorLeavesNoText) {
    auto f = Fixture::compile(VALUES);
    capnp::MallocMessageBuilder message;
    auto type = message.initRoot<schema::Type>();
    // This builds List(AnyPointer) by hand, a type the schema source cannot express with a value
    // here. The value passed is the valid xs list, so the error must come from writing the type's
    // text.
    type.initList().initElementType().initAnyPointer().initUnconstrained().setAnyKind();
    auto text = generate_pointer_constant(f.ctx(), "X", type, value_pointers(f.node("xs").getConst().getValue())[0]);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), Error::failed("List(AnyPointer) is unsupported"));
}

}  // namespace
}  // namespace tolvane::pointer_constants_test
