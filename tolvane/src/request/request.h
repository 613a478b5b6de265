// Access to the schema compiler's request message: reading it in the
// standard stream framing, writing it back, checked text reads, and the one
// place where the message library's exceptions become error records.
#pragma once

#include <capnp/any.h>
#include <capnp/message.h>
#include <capnp/serialize.h>
#include <capnp/schema.capnp.h>
#include <kj/exception.h>
#include <kj/io.h>

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolvane/error.h"

namespace tolvane {

namespace schema = capnp::schema;

// The message reader's default limits.
inline constexpr uint64_t TRAVERSAL_LIMIT_WORDS = 8 * 1024 * 1024;
inline constexpr int NESTING_LIMIT = 64;

// What a read says of a stream that ends before the message does (empty, or
// cut short): the schema compiler that writes it stopped on the way.
inline constexpr std::string_view NO_REQUEST = "no request on standard input (did the schema compiler fail?)";

// One message read whole from a stream. The bytes are kept exactly as they
// arrived, so the raw request can be written back unchanged.
class RequestMessage {
  public:
    static Result<std::unique_ptr<RequestMessage>> read(kj::InputStream& input);
    // For tests: a message from bytes already in memory.
    static Result<std::unique_ptr<RequestMessage>> from_bytes(std::string_view bytes);

    schema::CodeGeneratorRequest::Reader root() const;
    // A second reader of the same words with a traversal budget of its own,
    // for a pass that reads every part of the request once (the checks made
    // before generation; the copies of whole nodes that generation writes as
    // word arrays) and so cannot eat into the budget of generation.
    std::unique_ptr<capnp::FlatArrayMessageReader> new_reader() const;
    // The message in the standard framing (segment table, then segments).
    kj::ArrayPtr<const kj::byte> framed_bytes() const { return words_.asBytes(); }

  private:
    kj::Array<capnp::word> words_;
    std::unique_ptr<capnp::FlatArrayMessageReader> reader_;
};

// The message library's exception as an error record, kind for kind.
Error from_kj(const kj::Exception& exception);

// Whether the message library's exception says memory ran out (a message
// builder's calloc failed).
bool is_out_of_memory(const kj::Exception& exception);

// Runs `f`, turning an exception of the message library into an error record.
// `f` returns a Result; this is the boundary every request read goes through.
// Memory that ran out is std::bad_alloc, as anywhere else, so that the step
// that knows what it was doing says so.
template <class F>
auto guarded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const kj::Exception& e) {
        if (is_out_of_memory(e)) throw std::bad_alloc();
        return std::unexpected(from_kj(e));
    }
}

// A union discriminant or enum value that the schema does not define, read
// from the request (for example a node kind from a newer compiler).
Error not_in_schema(std::string_view what, unsigned value);

// The kind of a node, field, type, anyPointer type or value; a kind the
// schema does not define is an error.
Result<schema::Node::Which> node_kind(schema::Node::Reader node);
Result<schema::Field::Which> field_kind(schema::Field::Reader field);
Result<schema::Type::Which> type_kind(schema::Type::Reader type);
// The kind of a type that earlier reads of the same field have accepted; an
// unknown kind here is a broken invariant and panics.
schema::Type::Which known_type_kind(schema::Type::Reader type);
Result<schema::Type::AnyPointer::Which> any_pointer_kind(schema::Type::AnyPointer::Reader pointer);
Result<schema::Value::Which> value_kind(schema::Value::Reader value);
// Text, data, list, struct, interface and anyPointer.
bool is_pointer_kind(schema::Type::Which kind);

// Checks UTF-8 the way a text is read from the schema: strict, no surrogates,
// nothing past U+10FFFF, no overlong forms.
bool is_valid_utf8(std::string_view bytes);
// The offset of the first byte that does not start or continue a valid
// sequence, when there is one.
std::optional<size_t> invalid_utf8_at(std::string_view bytes);

// What a text of the request is, named in the error when it is not UTF-8.
enum class TextRole { FileName, Name, Text, DocComment };

// A text of the request as UTF-8, borrowed from the message. When it is not
// UTF-8 the error says what the text is, shows it up to the first bad byte
// and gives that byte's offset.
Result<std::string_view> read_text(capnp::Text::Reader text, TextRole role);

// Word arrays: a one-segment copy of a value, sized exactly.
Result<std::vector<capnp::word>> copy_node_words(schema::Node::Reader node);
Result<std::vector<capnp::word>> copy_pointer_words(capnp::AnyPointer::Reader value);

// The pointer section of a schema value, as any-pointers (the default value
// of a text, data, list or struct field lives in its first pointer).
capnp::List<capnp::AnyPointer>::Reader value_pointers(schema::Value::Reader value);

}  // namespace tolvane
