/*
 * Turns Cap'n Proto data into Rust source: a schema node or a pointer value is first copied into
 * one segment of words, then each word is written out as its eight bytes inside a static array.
 * word_lines formats the words, and declaration wraps them in a `static` of type `[Word; n]`,
 * marked pub(crate) or private. The public functions differ only in where the words come from, and
 * a failed copy returns its error before anything is rendered. generate_pointer_constant nests a
 * private WORDS array inside the initializer block of a public constant, which reads it through a
 * generated-code arena.
 */
#include "pointer_constants.h"

#include "codegen_types.h"

namespace tolvane {

namespace {

// One line per word, its eight bytes in memory (wire) order.
FormattedText word_lines(const GeneratorContext& ctx, const std::vector<capnp::word>& words) {
    FormattedText lines;
    for (const capnp::word& word : words) {
        // Reading through a byte pointer gives the bytes in storage order, so the output does not
        // depend on the host's integer byte order.
        const auto* b = reinterpret_cast<const kj::byte*>(&word);
        lines.append_line(0, fill("«capnp»::word(«b0», «b1», «b2», «b3», «b4», «b5», «b6», «b7»),"_t,
                                  {{"capnp", ctx.capnp()},
                                   {"b0", b[0]},
                                   {"b1", b[1]},
                                   {"b2", b[2]},
                                   {"b3", b[3]},
                                   {"b4", b[4]},
                                   {"b5", b[5]},
                                   {"b6", b[6]},
                                   {"b7", b[7]}}));
    }
    return lines;
}

FormattedText declaration(const GeneratorContext& ctx, std::string_view name, const std::vector<capnp::word>& words,
                          Visibility visibility) {
    // The «n» length and the «words» lines both come from the same vector, so the declared array
    // length always matches the number of elements, which Rust checks.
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
    // The type is spelled in its owned form, because that is what fills constant::Reader's type
    // parameter.
    std::string owned_type = TRY(type_string(ctx, type, Leaf::owned()));
    // WORDS is scoped inside the constant's initializer block, so every pointer constant can reuse
    // the name without clashing.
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
