#include "request/request.h"

#include <capnp/serialize.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace tolvane {

namespace {

// A request of any size is read, and its parts are read once or a few times
// over (see model/model.h): the traversal budget grows with the message, so
// that only a message whose pointers lead to the same words again and again
// runs out of it.
capnp::ReaderOptions reader_options(size_t message_words) {
    capnp::ReaderOptions options;
    options.traversalLimitInWords = std::max<uint64_t>(TRAVERSAL_LIMIT_WORDS, 2 * uint64_t{message_words});
    options.nestingLimit = NESTING_LIMIT;
    return options;
}

// The most segments a message reader accepts.
constexpr uint64_t MAX_SEGMENTS = 512;
constexpr size_t WORD = sizeof(capnp::word);

// The memory this process can have at most: the machine's, or less when a
// limit is set on the process (ulimit -v, ulimit -d). Named for messages.
struct MemoryRoom {
    uint64_t bytes;
    std::string_view what;
};

MemoryRoom memory_room() {
    MemoryRoom room{UINT64_MAX, "the machine's memory"};
    long pages = ::sysconf(_SC_PHYS_PAGES), page_size = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && page_size > 0) room.bytes = uint64_t(pages) * uint64_t(page_size);
    for (auto [resource, what] : {std::pair{RLIMIT_AS, "the address-space limit of this process (ulimit -v)"},
                                  std::pair{RLIMIT_DATA, "the data-size limit of this process (ulimit -d)"}}) {
        rlimit limit{};
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < room.bytes) {
            room = {uint64_t(limit.rlim_cur), what};
        }
    }
    return room;
}

std::string bytes_text(uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

// The size of the whole message in words, from its segment table (whose
// first word is in `table`, and all of it once `table` holds it); 0 while
// `table` is too short to tell.
struct TableRead {
    uint64_t message_words = 0;  // 0: more of the table is needed
    size_t table_words = 1;
};

Result<TableRead> read_segment_table(kj::ArrayPtr<const capnp::word> table) {
    const auto* bytes = reinterpret_cast<const kj::byte*>(table.begin());
    auto u32_at = [&](size_t i) {
        uint32_t value;
        std::memcpy(&value, bytes + 4 * i, 4);
        return value;  // the encoding is little-endian, as the machines this runs on
    };
    uint64_t segments = uint64_t{u32_at(0)} + 1;
    if (segments > MAX_SEGMENTS) {
        return fail("standard input holds no request: its first bytes would be a segment table of " +
                    std::to_string(segments) + " segments, and a message has at most " + std::to_string(MAX_SEGMENTS));
    }
    TableRead read;
    read.table_words = static_cast<size_t>(segments / 2 + 1);
    if (table.size() < read.table_words) return read;
    read.message_words = read.table_words;
    for (uint64_t i = 0; i < segments; ++i) read.message_words += u32_at(static_cast<size_t>(i) + 1);
    return read;
}

// The reason of a message library's exception. A failed check on a message
// reads "expected «the check's code»; «reason»": only the reason is for a user.
std::string reason_of(const kj::Exception& exception) {
    std::string_view text = exception.getDescription().cStr();
    if (size_t end = text.find("; "); text.starts_with("expected ") && end != std::string_view::npos) {
        return "malformed request: " + std::string(text.substr(end + 2));
    }
    return std::string(text);
}

}  // namespace

bool is_out_of_memory(const kj::Exception& exception) {
    return std::string_view(exception.getDescription().cStr()).find(std::strerror(ENOMEM)) != std::string_view::npos;
}

Error from_kj(const kj::Exception& exception) {
    ErrorKind kind = ErrorKind::Failed;
    switch (exception.getType()) {
        case kj::Exception::Type::FAILED: kind = ErrorKind::Failed; break;
        case kj::Exception::Type::OVERLOADED: kind = ErrorKind::Overloaded; break;
        case kj::Exception::Type::DISCONNECTED: kind = ErrorKind::Disconnected; break;
        case kj::Exception::Type::UNIMPLEMENTED: kind = ErrorKind::Unimplemented; break;
    }
    return Error{kind, reason_of(exception)};
}

Result<std::unique_ptr<RequestMessage>> RequestMessage::read(kj::InputStream& input) {
    // The buffer grows with what arrives, never past what the segment table
    // claims: a table that claims 64 MiB in a stream of 8 bytes costs a
    // buffer of some kilobytes, and the end of the stream ends the read.
    // Nothing past the message is read. A message of any size is read that
    // fits in the memory this process can have; while the buffer grows it
    // holds at most twice the message.
    // Words are copied as bytes: some compilers see capnp::word as not copyable.
    constexpr size_t FIRST_WORDS = 8 * 1024;
    uint64_t claimed_words = 0;
    try {
        return guarded([&]() -> Result<std::unique_ptr<RequestMessage>> {
            kj::Array<capnp::word> words = kj::heapArray<capnp::word>(1);
            size_t have_bytes = 0;
            size_t need = 1;  // words: the first holds the segment count and the first segment's size
            for (;;) {
                while (have_bytes < need * WORD) {
                    if (words.size() * WORD == have_bytes) {
                        size_t grown_size = std::min(need, std::max(FIRST_WORDS, 2 * words.size()));
                        auto grown = kj::heapArray<capnp::word>(grown_size);
                        std::memcpy(grown.begin(), words.begin(), have_bytes);
                        words = kj::mv(grown);
                    }
                    size_t room = std::min(need, words.size()) * WORD - have_bytes;
                    size_t n = input.tryRead(reinterpret_cast<kj::byte*>(words.begin()) + have_bytes, 1, room);
                    if (n == 0) return fail(std::string(NO_REQUEST));
                    have_bytes += n;
                }
                TableRead table = TRY(read_segment_table(words.slice(0, need)));
                if (table.message_words == 0) {
                    need = table.table_words;
                    continue;
                }
                if (table.message_words <= need) break;
                claimed_words = table.message_words;
                if (MemoryRoom room = memory_room(); claimed_words > room.bytes / WORD) {
                    return fail("standard input holds no request this process can read: its segment table claims " +
                                bytes_text(claimed_words * WORD) + ", more than " + std::string(room.what) + ", " +
                                bytes_text(room.bytes));
                }
                need = static_cast<size_t>(claimed_words);
            }
            auto message = std::unique_ptr<RequestMessage>(new RequestMessage());
            if (words.size() != need) {  // exactly the message's words, so that framed_bytes() is the message
                auto exact = kj::heapArray<capnp::word>(need);
                std::memcpy(exact.begin(), words.begin(), need * WORD);
                words = kj::mv(exact);
            }
            if (need == 1) {  // a segment table of one empty segment: eight zero bytes, as /dev/zero gives
                return fail("standard input holds no request: the message read is empty (a segment table of one "
                            "segment of no words, as eight zero bytes give)");
            }
            message->words_ = kj::mv(words);
            message->reader_ = std::make_unique<capnp::FlatArrayMessageReader>(
                message->words_.asPtr(), reader_options(message->words_.size()));
            return message;
        });
    } catch (const std::bad_alloc&) {
        std::string size = claimed_words == 0 ? "" : " of " + bytes_text(claimed_words * WORD);
        MemoryRoom room = memory_room();
        return fail("out of memory reading the request" + size + ": " + std::string(room.what) + ", " +
                    bytes_text(room.bytes) + ", holds no room for it beside what the program has");
    }
}

Result<std::unique_ptr<RequestMessage>> RequestMessage::from_bytes(std::string_view bytes) {
    kj::ArrayInputStream input(kj::arrayPtr(reinterpret_cast<const kj::byte*>(bytes.data()), bytes.size()));
    return read(input);
}

schema::CodeGeneratorRequest::Reader RequestMessage::root() const {
    return reader_->getRoot<schema::CodeGeneratorRequest>();
}

std::unique_ptr<capnp::FlatArrayMessageReader> RequestMessage::new_reader() const {
    return std::make_unique<capnp::FlatArrayMessageReader>(words_.asPtr(), reader_options(words_.size()));
}

Error not_in_schema(std::string_view what, unsigned value) {
    return Error::failed(std::string(what) + " " + std::to_string(value) + " is not in the schema");
}

Result<schema::Node::Which> node_kind(schema::Node::Reader node) {
    auto kind = node.which();
    if (static_cast<unsigned>(kind) > static_cast<unsigned>(schema::Node::ANNOTATION)) {
        return std::unexpected(not_in_schema("node kind", kind));
    }
    return kind;
}

Result<schema::Field::Which> field_kind(schema::Field::Reader field) {
    auto kind = field.which();
    if (kind != schema::Field::SLOT && kind != schema::Field::GROUP) {
        return std::unexpected(not_in_schema("field kind", kind));
    }
    return kind;
}

Result<schema::Type::Which> type_kind(schema::Type::Reader type) {
    auto kind = type.which();
    if (static_cast<unsigned>(kind) > static_cast<unsigned>(schema::Type::ANY_POINTER)) {
        return std::unexpected(not_in_schema("type kind", kind));
    }
    return kind;
}

schema::Type::Which known_type_kind(schema::Type::Reader type) {
    auto kind = type.which();
    if (static_cast<unsigned>(kind) > static_cast<unsigned>(schema::Type::ANY_POINTER)) {
        panic("unrecognized type kind " + std::to_string(static_cast<unsigned>(kind)));
    }
    return kind;
}

Result<schema::Type::AnyPointer::Which> any_pointer_kind(schema::Type::AnyPointer::Reader pointer) {
    auto kind = pointer.which();
    if (static_cast<unsigned>(kind) > static_cast<unsigned>(schema::Type::AnyPointer::IMPLICIT_METHOD_PARAMETER)) {
        return std::unexpected(not_in_schema("anyPointer kind", kind));
    }
    return kind;
}

Result<schema::Value::Which> value_kind(schema::Value::Reader value) {
    auto kind = value.which();
    if (static_cast<unsigned>(kind) > static_cast<unsigned>(schema::Value::ANY_POINTER)) {
        return std::unexpected(not_in_schema("value kind", kind));
    }
    return kind;
}

bool is_pointer_kind(schema::Type::Which kind) {
    switch (kind) {
        case schema::Type::TEXT:
        case schema::Type::DATA:
        case schema::Type::LIST:
        case schema::Type::STRUCT:
        case schema::Type::INTERFACE:
        case schema::Type::ANY_POINTER: return true;
        default: return false;
    }
}

std::optional<size_t> invalid_utf8_at(std::string_view bytes) {
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return i;
        }
        if (n - i < len) return i;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return i;
        }
        i += len;
    }
    return std::nullopt;
}

bool is_valid_utf8(std::string_view bytes) { return !invalid_utf8_at(bytes); }

namespace {

std::string_view role_name(TextRole role) {
    switch (role) {
        case TextRole::FileName: return "file name";
        case TextRole::Name: return "name";
        case TextRole::Text: return "text";
        case TextRole::DocComment: return "doc comment";
    }
    return "text";
}

// The text up to the bad byte at `at` (at most its last 40 bytes, from the
// start of a character), the bad byte as \x{..}, and "…" when more follows:
// "schemas/caf\x{e9}…".
std::string excerpt(std::string_view bytes, size_t at) {
    constexpr size_t BEFORE = 40;
    size_t from = at > BEFORE ? at - BEFORE : 0;
    while (from < at && (static_cast<unsigned char>(bytes[from]) & 0xC0) == 0x80) ++from;
    std::string shown = quote(bytes.substr(from, at - from));
    shown.pop_back();  // the closing quote
    char bad[16];
    std::snprintf(bad, sizeof bad, "\\x{%02x}", static_cast<unsigned char>(bytes[at]));
    return (from > 0 ? "\"…" + shown.substr(1) : shown) + bad + (at + 1 < bytes.size() ? "…\"" : "\"");
}

}  // namespace

Result<std::string_view> read_text(capnp::Text::Reader text, TextRole role) {
    std::string_view view(text.begin(), text.size());
    if (auto at = invalid_utf8_at(view)) {
        return fail("the " + std::string(role_name(role)) + " " + excerpt(view, *at) + " is not UTF-8 at byte " +
                    std::to_string(*at));
    }
    return view;
}

namespace {

// A segment's words, copied as bytes: with some compilers and standard
// libraries capnp::word is not copy-constructible.
std::vector<capnp::word> words_of(kj::ArrayPtr<const capnp::word> segment) {
    std::vector<capnp::word> words(segment.size());
    std::memcpy(words.data(), segment.begin(), segment.size() * sizeof(capnp::word));
    return words;
}

// The value is read from the request once, into a scratch message whose
// first segment has `first_words` words (zeroed when allocated: a size that
// fits most values of its kind without clearing much more). When it needed
// more than one segment there, sizing it and copying it again into one exact
// segment reads the scratch message, which costs the request's traversal
// budget nothing more.
template <class Copy>
Result<std::vector<capnp::word>> one_segment_copy(unsigned first_words, Copy&& copy) {
    return guarded([&]() -> Result<std::vector<capnp::word>> {
        capnp::MallocMessageBuilder scratch(first_words);
        copy(scratch.getRoot<capnp::AnyPointer>());
        auto written = scratch.getSegmentsForOutput();
        if (written.size() == 1) {
            // It fit in the scratch message's first segment, laid out as the
            // copy below would lay it out: those are the words.
            return words_of(written[0]);
        }
        auto value = scratch.getRoot<capnp::AnyPointer>().asReader();
        uint64_t size_words = value.targetSize().wordCount;
        // The most words one segment of a message holds.
        constexpr uint64_t MAX_SEGMENT_WORDS = (uint64_t{1} << 29) - 1;
        if (size_words > MAX_SEGMENT_WORDS) {
            return fail("a value of " + bytes_text(size_words * WORD) + " is more than one word array holds (" +
                        bytes_text(MAX_SEGMENT_WORDS * WORD) + ")");
        }
        capnp::MallocMessageBuilder builder(static_cast<unsigned>(size_words + 1),
                                            capnp::AllocationStrategy::FIXED_SIZE);
        builder.getRoot<capnp::AnyPointer>().set(value);
        return words_of(builder.getSegmentsForOutput()[0]);
    });
}

}  // namespace

Result<std::vector<capnp::word>> copy_node_words(schema::Node::Reader node) {
    // A node is a few hundred words (its members, names and types).
    return one_segment_copy(capnp::SUGGESTED_FIRST_SEGMENT_WORDS,
                            [&](capnp::AnyPointer::Builder root) { root.setAs<schema::Node>(node); });
}

Result<std::vector<capnp::word>> copy_pointer_words(capnp::AnyPointer::Reader value) {
    // A default value or a constant is mostly a few words.
    return one_segment_copy(64, [&](capnp::AnyPointer::Builder root) { root.set(value); });
}

capnp::List<capnp::AnyPointer>::Reader value_pointers(schema::Value::Reader value) {
    return capnp::AnyStruct::Reader(value).getPointerSection();
}

}  // namespace tolvane
