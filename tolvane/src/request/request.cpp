#include "request/request.h"

#include <capnp/serialize.h>

#include <algorithm>
#include <cstring>

namespace tolvane {

namespace {

capnp::ReaderOptions reader_options() {
    capnp::ReaderOptions options;
    options.traversalLimitInWords = TRAVERSAL_LIMIT_WORDS;
    options.nestingLimit = NESTING_LIMIT;
    return options;
}

// The segment table of 512 segments, the most a reader accepts, takes 257 words.
constexpr size_t MAX_TABLE_WORDS = 257;

}  // namespace

Error from_kj(const kj::Exception& exception) {
    ErrorKind kind = ErrorKind::Failed;
    switch (exception.getType()) {
        case kj::Exception::Type::FAILED: kind = ErrorKind::Failed; break;
        case kj::Exception::Type::OVERLOADED: kind = ErrorKind::Overloaded; break;
        case kj::Exception::Type::DISCONNECTED: kind = ErrorKind::Disconnected; break;
        case kj::Exception::Type::UNIMPLEMENTED: kind = ErrorKind::Unimplemented; break;
    }
    return Error{kind, std::string(exception.getDescription().cStr())};
}

Result<std::unique_ptr<RequestMessage>> RequestMessage::read(kj::InputStream& input) {
    return guarded([&]() -> Result<std::unique_ptr<RequestMessage>> {
        // The buffer grows with what arrives, never past what the segment
        // table claims: a table that claims 64 MiB in a stream of 8 bytes
        // costs a buffer of some kilobytes, and the end of the stream ends
        // the read. Nothing past the message is read.
        // Words are copied as bytes: some compilers see capnp::word as not copyable.
        constexpr size_t FIRST_WORDS = 8 * 1024;
        constexpr size_t WORD = sizeof(capnp::word);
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
            size_t expected = capnp::expectedSizeInWordsFromPrefix(words.slice(0, need));
            if (expected <= need) break;
            if (expected > TRAVERSAL_LIMIT_WORDS + MAX_TABLE_WORDS) {
                return fail("Message is too large. To increase the limit on the receiving end, see capnp::ReaderOptions.");
            }
            need = expected;
        }
        auto message = std::unique_ptr<RequestMessage>(new RequestMessage());
        if (words.size() != need) {  // exactly the message's words, so that framed_bytes() is the message
            auto exact = kj::heapArray<capnp::word>(need);
            std::memcpy(exact.begin(), words.begin(), need * WORD);
            words = kj::mv(exact);
        }
        message->words_ = kj::mv(words);
        message->reader_ = std::make_unique<capnp::FlatArrayMessageReader>(
            message->words_.asPtr(), reader_options());
        return message;
    });
}

Result<std::unique_ptr<RequestMessage>> RequestMessage::from_bytes(std::string_view bytes) {
    kj::ArrayInputStream input(kj::arrayPtr(reinterpret_cast<const kj::byte*>(bytes.data()), bytes.size()));
    return read(input);
}

schema::CodeGeneratorRequest::Reader RequestMessage::root() const {
    return reader_->getRoot<schema::CodeGeneratorRequest>();
}

std::unique_ptr<capnp::FlatArrayMessageReader> RequestMessage::new_reader() const {
    return std::make_unique<capnp::FlatArrayMessageReader>(words_.asPtr(), reader_options());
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

bool is_valid_utf8(std::string_view bytes) {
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
            return false;
        }
        if (n - i < len) return false;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += len;
    }
    return true;
}

Result<std::string_view> read_text(capnp::Text::Reader text) {
    std::string_view view(text.begin(), text.size());
    if (!is_valid_utf8(view)) return fail("invalid utf-8 sequence");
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

// The value is read from the request once, into a scratch message. When it
// needed more than one segment there, sizing it and copying it again into
// one exact segment reads the scratch message, which costs the request's
// traversal budget nothing more.
template <class Copy>
Result<std::vector<capnp::word>> one_segment_copy(Copy&& copy) {
    return guarded([&]() -> Result<std::vector<capnp::word>> {
        capnp::MallocMessageBuilder scratch;
        copy(scratch.getRoot<capnp::AnyPointer>());
        auto written = scratch.getSegmentsForOutput();
        if (written.size() == 1) {
            // It fit in the scratch message's first segment, laid out as the
            // copy below would lay it out: those are the words.
            return words_of(written[0]);
        }
        auto value = scratch.getRoot<capnp::AnyPointer>().asReader();
        uint64_t size_words = value.targetSize().wordCount;
        if (size_words > TRAVERSAL_LIMIT_WORDS) return fail("value too large for a word array");
        capnp::MallocMessageBuilder builder(static_cast<unsigned>(size_words + 1),
                                            capnp::AllocationStrategy::FIXED_SIZE);
        builder.getRoot<capnp::AnyPointer>().set(value);
        return words_of(builder.getSegmentsForOutput()[0]);
    });
}

}  // namespace

Result<std::vector<capnp::word>> copy_node_words(schema::Node::Reader node) {
    return one_segment_copy([&](capnp::AnyPointer::Builder root) { root.setAs<schema::Node>(node); });
}

Result<std::vector<capnp::word>> copy_pointer_words(capnp::AnyPointer::Reader value) {
    return one_segment_copy([&](capnp::AnyPointer::Builder root) { root.set(value); });
}

capnp::List<capnp::AnyPointer>::Reader value_pointers(schema::Value::Reader value) {
    return capnp::AnyStruct::Reader(value).getPointerSection();
}

}  // namespace tolvane
