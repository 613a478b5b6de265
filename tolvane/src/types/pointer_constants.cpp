#include "types/pointer_constants.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "types/codegen_types.h"

namespace tolvane {

namespace {

// The text of each byte value, "0" to "255".
struct ByteText {
    std::array<char, 3> chars;
    uint8_t size;
};

constexpr std::array<ByteText, 256> BYTE_TEXTS = [] {
    std::array<ByteText, 256> texts{};
    for (unsigned value = 0; value < 256; ++value) {
        ByteText& text = texts[value];
        if (value >= 100) text.chars[text.size++] = static_cast<char>('0' + value / 100);
        if (value >= 10) text.chars[text.size++] = static_cast<char>('0' + value / 10 % 10);
        text.chars[text.size++] = static_cast<char>('0' + value % 10);
    }
    return texts;
}();

// One line per word, its eight bytes in memory (wire) order. A large request
// has hundreds of thousands of these lines, so the template gives the frame
// of the line once, and the bytes of each word are written into it from the
// table above.
FormattedText word_lines(const GeneratorContext& ctx, const std::vector<capnp::word>& words) {
    constexpr std::string_view BYTES_GO_HERE = "\x01";
    std::string line = fill("«capnp»::word(«bytes»),"_t, {{"capnp", ctx.capnp()}, {"bytes", BYTES_GO_HERE}});
    // The last marker is the hole's: only the runtime path comes before it.
    const size_t head = line.rfind(BYTES_GO_HERE);
    // What follows the bytes, copied whole after each word's bytes as one
    // store of a fixed size (its end is cut off by the line's length).
    std::array<char, 8> tail{};
    const size_t tail_size = line.size() - head - BYTES_GO_HERE.size();
    if (tail_size > tail.size()) panic("the word line template ends in more than eight characters");
    std::memcpy(tail.data(), line.data() + head + BYTES_GO_HERE.size(), tail_size);
    constexpr size_t MOST_BYTES = 8 * 3 + 7 * 2;  // eight byte texts and the ", " between them
    line.resize(head + MOST_BYTES + tail.size());

    FormattedText lines;
    lines.reserve(words.size(), words.size() * (head + MOST_BYTES + tail_size));
    for (const capnp::word& word : words) {
        std::array<kj::byte, sizeof(capnp::word)> bytes;
        std::memcpy(bytes.data(), &word, sizeof word);
        char* at = line.data() + head;
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (i != 0) {
                *at++ = ',';
                *at++ = ' ';
            }
            const ByteText& text = BYTE_TEXTS[bytes[i]];
            std::memcpy(at, text.chars.data(), text.chars.size());
            at += text.size;
        }
        std::memcpy(at, tail.data(), tail.size());
        at += tail_size;
        lines.append_line(0, std::string_view(line.data(), static_cast<size_t>(at - line.data())));
    }
    return lines;
}

FormattedText declaration(const GeneratorContext& ctx, std::string_view name, const std::vector<capnp::word>& words,
                          Visibility visibility) {
    return render(R"(
«pub»static «name»: [«capnp»::Word; «n»] = [
    «words»
];
)"_t,
                  {{"pub", visibility == Visibility::Crate ? "pub(crate) " : ""},
                   {"name", name},
                   {"capnp", ctx.capnp()},
                   {"n", words.size()},
                   {"words", word_lines(ctx, words)}});
}

}  // namespace

Result<FormattedText> node_word_array_declaration(const GeneratorContext& ctx, std::string_view name,
                                                  const NodeModel& node, Visibility visibility) {
    return declaration(ctx, name, TRY(copy_node_words(ctx.node_to_copy(node))), visibility);
}

Result<FormattedText> word_array_declaration(const GeneratorContext& ctx, std::string_view name,
                                             capnp::AnyPointer::Reader value, Visibility visibility) {
    return declaration(ctx, name, TRY(copy_pointer_words(value)), visibility);
}

Result<FormattedText> generate_pointer_constant(const GeneratorContext& ctx, std::string_view name,
                                                schema::Type::Reader type, capnp::AnyPointer::Reader value) {
    std::string owned_type = TRY(type_string(ctx, type, Leaf::owned()));
    FormattedText words = TRY(word_array_declaration(ctx, "WORDS", value, Visibility::Private));
    return render(R"(
pub static «name»: «capnp»::constant::Reader<«type»> = {
    «words»
    static ARENA: «capnp»::private::arena::GeneratedCodeArena = «capnp»::private::arena::GeneratedCodeArena::new(&WORDS);
    «capnp»::constant::Reader::new(&ARENA)
};
)"_t,
                  {{"name", name}, {"capnp", ctx.capnp()}, {"type", owned_type}, {"words", std::move(words)}});
}

}  // namespace tolvane
