// Reading requests: whole messages, and every way a broken or hostile one ends.
#include "request/request.h"

#include <capnp/message.h>
#include <capnp/serialize.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <new>
#include <random>

#include "emit/node.h"
#include "support/fixture.h"
#include "tolvane/code_generation_command.h"

namespace tolvane::request_test {
namespace {

using testing::Fixture;

std::string bytes_of(capnp::MessageBuilder& builder) {
    auto words = capnp::messageToFlatArray(builder);
    auto bytes = words.asBytes();
    return std::string(reinterpret_cast<const char*>(bytes.begin()), bytes.size());
}

// Runs the generation command over `bytes` into a fresh directory.
Result<> generate(const std::string& bytes) {
    kj::ArrayInputStream input(kj::arrayPtr(reinterpret_cast<const kj::byte*>(bytes.data()), bytes.size()));
    return CodeGenerationCommand().output_directory(testing::temp_dir("request")).run(input);
}

TEST(Request, ReadsAWholeMessageAndKeepsItsBytes) {
    auto f = Fixture::compile("struct S {}\n");
    auto message = RequestMessage::from_bytes(f.bytes());
    ASSERT_TRUE(message);
    auto framed = (*message)->framed_bytes();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(framed.begin()), framed.size()), f.bytes());
    EXPECT_EQ((*message)->root().getRequestedFiles().size(), 1u);
}

TEST(Request, BrokenStreamsEndWithAnErrorRecord) {
    auto f = Fixture::compile("struct S { a @0 :Text; b @1 :List(Int32); }\n");
    const std::string& whole = f.bytes();
    // Every truncation point: the stream ends before the message does.
    for (size_t cut : {size_t{0}, size_t{3}, size_t{8}, size_t{12}, whole.size() / 2, whole.size() - 1}) {
        auto message = RequestMessage::from_bytes(std::string_view(whole).substr(0, cut));
        ASSERT_FALSE(message) << "cut at " << cut;
        EXPECT_NE(message.error().message, "");
    }
    // A segment table that claims far more than the traversal limit.
    std::string huge("\x00\x00\x00\x00\xff\xff\xff\x7f", 8);
    auto message = RequestMessage::from_bytes(huge);
    ASSERT_FALSE(message);
    EXPECT_EQ(message.error().kind, ErrorKind::Failed);
    // A segment count in the billions.
    std::string many("\xff\xff\xff\x0f\x01\x00\x00\x00", 8);
    EXPECT_FALSE(RequestMessage::from_bytes(many));
}

// A stream that hands out its bytes a few at a time and records the most
// bytes any read asked for: the reader's buffer is at least that large.
class TrickleInput final : public kj::InputStream {
  public:
    explicit TrickleInput(std::string bytes) : bytes_(std::move(bytes)) {}
    size_t tryRead(void* buffer, size_t min_bytes, size_t max_bytes) override {
        largest_ask_ = std::max(largest_ask_, max_bytes);
        size_t n = 0;
        while (n < min_bytes && at_ < bytes_.size()) {
            size_t step = std::min({max_bytes - n, bytes_.size() - at_, size_t{4096}});
            std::memcpy(static_cast<char*>(buffer) + n, bytes_.data() + at_, step);
            n += step;
            at_ += step;
        }
        return n;
    }
    size_t largest_ask() const { return largest_ask_; }
    size_t consumed() const { return at_; }

  private:
    std::string bytes_;
    size_t at_ = 0;
    size_t largest_ask_ = 0;
};

// The reader's buffer grows with what arrives: a segment table that claims
// far more than the stream holds costs a buffer of the bytes that came, and
// the end of the stream ends the read with the message a user of the
// program understands (the schema compiler in front of it stopped).
TEST(Request, ClaimedSizesAreCheckedAgainstWhatArrives) {
    auto f = Fixture::compile("struct S { a @0 :Text; b @1 :List(Int32); }\n");
    const std::string& whole = f.bytes();
    struct Case {
        const char* name;
        std::string bytes;
        size_t most_asked;  // bytes, at most, that one read may ask for
    };
    const std::vector<Case> cases = {
        {"empty", "", 64 * 1024},
        {"a table of one segment that claims 64 MiB", std::string("\x00\x00\x00\x00\x00\x00\x80\x00", 8), 64 * 1024},
        {"the same with a few words of it", std::string("\x00\x00\x00\x00\x00\x00\x80\x00", 8) + std::string(40, 'x'),
         64 * 1024},
        {"two segments that claim 32 MiB each, and half a table",
         std::string("\x01\x00\x00\x00\x00\x00\x40\x00\x00\x00", 10), 64 * 1024},
        {"a real request cut short", whole.substr(0, whole.size() - 8), 2 * whole.size()},
        {"a real request cut in its segment table", whole.substr(0, 5), 64 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrickleInput input(c.bytes);
        auto message = RequestMessage::read(input);
        ASSERT_FALSE(message);
        EXPECT_EQ(message.error(), Error::failed(std::string(NO_REQUEST)));
        EXPECT_LE(input.largest_ask(), c.most_asked);
        EXPECT_EQ(input.consumed(), c.bytes.size());
    }
    // A whole message arriving in pieces is read to its end and no further.
    TrickleInput input(whole + "next message");
    auto message = RequestMessage::read(input);
    ASSERT_TRUE(message) << message.error().display();
    EXPECT_EQ(input.consumed(), whole.size());
    auto framed = (*message)->framed_bytes();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(framed.begin()), framed.size()), whole);
}

// What a run on random bytes ends in: the generated modules, an error
// record, or a refusal (a panic: the request is inconsistent). Anything else
// (an exception of another kind, a crash) fails the test.
enum class Outcome { Generated, ErrorRecord, Refused };

Outcome outcome_of(const std::string& bytes) {
    try {
        return generate(bytes) ? Outcome::Generated : Outcome::ErrorRecord;
    } catch (const Panic&) {
        return Outcome::Refused;
    }
}

// A real request with bytes flipped, and random bytes behind a frame that
// reads. A flip in a name or in bytes nothing reads still generates; every
// other run ends in an error record or a refusal, and both occur.
TEST(Request, RandomBytesNeverCrash) {
    std::mt19937_64 random(20261216);
    auto f = Fixture::compile("struct S { a @0 :Text; u :union { x @1 :Int8; y @2 :Data; } }\nenum E { a @0; }\n");
    std::map<Outcome, int> seen;
    for (int round = 0; round < 300; ++round) {
        std::string bytes = f.bytes();
        // Flip a few bytes after the segment table, so the frame still reads.
        int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips; ++i) bytes[8 + random() % (bytes.size() - 8)] = static_cast<char>(random());
        ++seen[outcome_of(bytes)];
    }
    for (int round = 0; round < 100; ++round) {
        std::string bytes(8 + random() % 256, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        bytes[0] = 0;
        bytes[1] = bytes[2] = bytes[3] = 0;
        bytes[5] = bytes[6] = bytes[7] = 0;
        ++seen[outcome_of(bytes)];
    }
    EXPECT_GT(seen[Outcome::ErrorRecord], 0);
    EXPECT_GT(seen[Outcome::Refused], 0);
}

// A text that is not UTF-8 is an error that says what the text is, shows it
// up to its first bad byte (its last 40 bytes, from the start of a
// character) and gives that byte's offset.
TEST(Request, InvalidUtf8IsAnErrorAtItsFirstBadByte) {
    EXPECT_TRUE(is_valid_utf8("plain ascii"));
    EXPECT_TRUE(is_valid_utf8("h\xc3\xa9 \xf0\x9f\x98\x80"));
    const std::pair<std::string_view, size_t> bad[] = {
        {"\xff", 0},     {"\xc0\xaf", 0}, {"\xe0\x80\xaf", 0}, {"\xed\xa0\x80", 0}, {"\xf4\x90\x80\x80", 0},
        {"\xc3", 0},     {"a\x80", 1},   {"h\xc3\xa9\xc3", 3},
    };
    for (auto [bytes, at] : bad) EXPECT_EQ(invalid_utf8_at(bytes), at) << bytes;

    struct Case {
        std::string bytes;
        TextRole role;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"bad\xff.capnp", TextRole::FileName, R"(the file name "bad\x{ff}…" is not UTF-8 at byte 3)"},
        {"Na\xe9me", TextRole::Name, R"(the name "Na\x{e9}…" is not UTF-8 at byte 2)"},
        {"tab\there\xff", TextRole::Text, R"(the text "tab\there\x{ff}" is not UTF-8 at byte 8)"},
        {std::string(50, 'a') + "\xc3\xa9\xe9", TextRole::DocComment,
         "the doc comment \"…" + std::string(38, 'a') + "\xc3\xa9\\x{e9}\" is not UTF-8 at byte 52"},
        {"\xc3\xa9" + std::string(39, 'a') + "\xff!", TextRole::Text,
         "the text \"…" + std::string(39, 'a') + "\\x{ff}…\" is not UTF-8 at byte 41"},
    };
    for (const auto& c : cases) {
        auto read = read_text(capnp::Text::Reader(c.bytes.data(), c.bytes.size()), c.role);
        ASSERT_FALSE(read) << c.bytes;
        EXPECT_EQ(read.error(), Error::failed(c.message));
    }

    capnp::MallocMessageBuilder builder;
    auto request = builder.initRoot<schema::CodeGeneratorRequest>();
    auto file = request.initRequestedFiles(1)[0];
    file.setId(1);
    file.setFilename(capnp::Text::Reader("bad\xff.capnp"));
    auto result = generate(bytes_of(builder));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), Error::failed(R"(the file name "bad\x{ff}…" is not UTF-8 at byte 3)"));
}

// A request whose file nests itself: the walks stop with a panic, not a stack overflow.
TEST(Request, CyclicNestingPanics) {
    capnp::MallocMessageBuilder builder;
    auto request = builder.initRoot<schema::CodeGeneratorRequest>();
    auto node = request.initNodes(1)[0];
    node.setId(7);
    node.setFile();
    auto nested = node.initNestedNodes(1)[0];
    nested.setId(7);
    nested.setName("again");
    auto file = request.initRequestedFiles(1)[0];
    file.setId(7);
    file.setFilename("cycle.capnp");
    EXPECT_THROW((void)generate(bytes_of(builder)), Panic);
}

TEST(Request, UnknownNodeKindIsAnError) {
    auto f = Fixture::compile("struct S {}\n");
    capnp::MallocMessageBuilder builder;
    builder.setRoot(f.request());
    auto nodes = builder.getRoot<schema::CodeGeneratorRequest>().getNodes();
    for (auto node : nodes) {
        if (node.isStruct()) {
            // The node's union discriminant sits in data word 1, bits 32..47.
            capnp::AnyStruct::Builder any = capnp::toAny(node);
            auto data = any.getDataSection();
            data[12] = 42;
            data[13] = 0;
        }
    }
    auto result = generate(bytes_of(builder));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), Error::failed("node kind 42 is not in the schema"));
}

TEST(ErrorRecord, DisplayForm) {
    EXPECT_EQ(Error::failed("boom").display(), "Failed: boom");
    EXPECT_EQ(Error::unimplemented("").display(), "Unimplemented");
    EXPECT_EQ((Error{ErrorKind::Overloaded, "slow"}).display(), "Overloaded: slow");
    EXPECT_EQ((Error{ErrorKind::Disconnected, "gone"}).display(), "Disconnected: gone");
}

TEST(ErrorRecord, LibraryExceptionsKeepTheirKind) {
    const std::pair<kj::Exception::Type, ErrorKind> kinds[] = {
        {kj::Exception::Type::FAILED, ErrorKind::Failed},
        {kj::Exception::Type::OVERLOADED, ErrorKind::Overloaded},
        {kj::Exception::Type::DISCONNECTED, ErrorKind::Disconnected},
        {kj::Exception::Type::UNIMPLEMENTED, ErrorKind::Unimplemented},
    };
    for (auto [type, kind] : kinds) {
        Error error = from_kj(kj::Exception(type, __FILE__, __LINE__, kj::str("why")));
        EXPECT_EQ(error.kind, kind);
        EXPECT_EQ(error.message, "why");
    }
}

// A message builder whose calloc fails reports it as the library's
// exception ("Overloaded: calloc(size, sizeof(word)): Cannot allocate
// memory"); it reaches the step that knows what it was doing as
// std::bad_alloc, as any other allocation that fails. Other failed system
// calls stay error records.
TEST(ErrorRecord, MemoryTheLibraryRanOutOfIsBadAlloc) {
    auto calloc_fails = []() -> Result<int> { KJ_FAIL_SYSCALL("calloc(size, sizeof(word))", ENOMEM, 1); };
    EXPECT_THROW((void)guarded(calloc_fails), std::bad_alloc);
    auto read_fails = []() -> Result<int> { KJ_FAIL_SYSCALL("read()", EIO); };
    auto read = guarded(read_fails);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, "read(): Input/output error");
}

}  // namespace
}  // namespace tolvane::request_test
