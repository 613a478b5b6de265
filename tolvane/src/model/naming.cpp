#include "model/naming.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "base/formatted_text.h"
#include "base/unicode.h"

namespace tolvane {

namespace {

// Each word that cannot stand bare as a name, as it is written escaped: the
// word, then "_". The 53 words of the first edition's table (written upper
// case, a constant needs the escape for these alone):
constexpr std::array<std::string_view, 53> ESCAPED_KEYWORDS = {
    "abstract_", "alignof_", "as_",     "be_",      "become_",   "box_",    "break_",   "const_",
    "continue_", "crate_",   "do_",     "else_",    "enum_",     "extern_", "false_",   "final_",
    "fn_",       "for_",     "if_",     "impl_",    "in_",       "let_",    "loop_",    "macro_",
    "match_",    "mod_",     "move_",   "mut_",     "offsetof_", "once_",   "override_", "priv_",
    "proc_",     "pub_",     "pure_",   "ref_",     "return_",   "self_",   "sizeof_",  "static_",
    "struct_",   "super_",   "trait_",  "true_",    "type_",     "typeof_", "unsafe_",  "unsized_",
    "use_",      "virtual_", "where_",  "while_",   "yield_"};

// The strict keywords of the editions from 2018 on (gen from 2024): a name
// written bare as one does not compile. Constants are written in upper case
// and keep them unescaped (ASYNC), as do names with a prefix (get_try).
constexpr std::array<std::string_view, 5> ESCAPED_EDITION_KEYWORDS = {"async_", "await_", "dyn_", "gen_", "try_"};

// Neither a keyword nor its table's: the type of an impl (a variant or a
// type parameter capitalised as it), and the placeholder that names nothing.
constexpr std::array<std::string_view, 2> ESCAPED_OTHERS = {"Self_", "__"};

// The names a generated module uses unqualified where its type parameters
// stand too (its own items, the dispatcher's _T, the prelude's Option,
// Result, Box and Clone, the crate core in a Debug impl), as a type
// parameter takes them escaped.
constexpr std::array<std::string_view, 16> ESCAPED_TYPE_NAMES = {
    "Box_",    "Builder_", "Client_", "Clone_",          "Option_", "Owned_",        "Pipeline_",    "Reader_",
    "Result_", "Server_",  "ServerDispatch_", "Which_", "WhichBuilder_", "WhichReader_", "_T_", "core_"};

// The escaped form in `table` of `word`, or none.
template <size_t N>
std::optional<std::string_view> escaped_in(const std::array<std::string_view, N>& table, std::string_view word) {
    for (std::string_view escaped : table) {
        if (escaped.size() == word.size() + 1 && escaped.starts_with(word)) return escaped;
    }
    return std::nullopt;
}

// The escaped form of a word that cannot stand bare, or none.
std::optional<std::string_view> escaped_reserved_word(std::string_view word) {
    if (auto escaped = escaped_in(ESCAPED_KEYWORDS, word)) return escaped;
    if (auto escaped = escaped_in(ESCAPED_EDITION_KEYWORDS, word)) return escaped;
    return escaped_in(ESCAPED_OTHERS, word);
}

// Decodes the code point at `i` (valid UTF-8 assumed; a stray byte reads as itself)
// and returns the length of its encoding.
size_t decode(std::string_view s, size_t i, char32_t& cp) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (i + len > s.size()) len = 1;
    if (len == 1) {
        cp = c;
        return 1;
    }
    cp = c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return len;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Names are mostly ASCII, whose uppercase letters are A to Z: those are
// answered without a property lookup.
bool is_uppercase(char32_t cp) { return cp < 0x80 ? cp >= 'A' && cp <= 'Z' : unicode::is_uppercase(cp); }

}  // namespace

bool is_keyword(std::string_view word) { return escaped_in(ESCAPED_KEYWORDS, word).has_value(); }

bool is_edition_keyword(std::string_view word) { return escaped_in(ESCAPED_EDITION_KEYWORDS, word).has_value(); }

bool is_reserved_word(std::string_view word) { return escaped_reserved_word(word).has_value(); }

bool starts_identifier(std::string_view name) {
    if (name.empty()) return false;
    char32_t first;
    decode(name, 0, first);
    return first == '_' || (first < 0x80 ? (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')
                                         : unicode::is_xid_start(first));
}

bool is_identifier_text(std::string_view name) {
    if (!starts_identifier(name)) return false;
    for (size_t i = 0; i < name.size();) {
        char32_t cp;
        size_t length = unicode::decode_utf8(name, i, cp);
        if (length == 0) return false;
        bool continues = cp < 0x80 ? cp == '_' || (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') ||
                                         (cp >= 'A' && cp <= 'Z')
                                   : unicode::is_xid_continue(cp);
        if (!continues) return false;
        i += length;
    }
    return true;
}

bool is_rust_keyword(std::string_view word) {
    // Words of the first edition's table that rustc does not reserve.
    constexpr std::array<std::string_view, 7> NOT_RESERVED = {"alignof", "be",   "offsetof", "once",
                                                              "proc",    "pure", "sizeof"};
    if (std::find(NOT_RESERVED.begin(), NOT_RESERVED.end(), word) != NOT_RESERVED.end()) return false;
    // gen, reserved from 2024 on, is a name before it (a module gen is
    // common); a crate of 2024 refuses its own `mod gen` before generated
    // code names it.
    if (word == "gen") return false;
    return is_keyword(word) || is_edition_keyword(word) || word == "Self";
}

std::optional<std::string> module_segment_fault(std::string_view segment) {
    std::string_view name = segment;
    bool raw = name.starts_with("r#");
    if (raw) name.remove_prefix(2);
    if (!is_identifier_text(name)) return std::string(", which is not an identifier");
    if (name == "_") return std::string(", which names nothing");
    if (name == "self" || name == "super" || name == "crate" || name == "Self") {
        return fill(", which cannot be a module's name (a path starts at the crate root already, and «name» cannot be "
                    "a raw identifier either)"_t,
                    {{"name", name}});
    }
    if (!raw && is_rust_keyword(name)) return fill(", a keyword: write it r#«name»"_t, {{"name", name}});
    return std::nullopt;
}

std::string bare_identifier(std::string_view name) {
    if (auto escaped = escaped_reserved_word(name)) return std::string(*escaped);
    if (!name.empty() && !starts_identifier(name)) return fill("_«name»"_t, {{"name", name}});
    return std::string(name);
}

std::string_view type_parameter_name(std::string_view name) {
    if (auto escaped = escaped_reserved_word(name)) return *escaped;
    return escaped_in(ESCAPED_TYPE_NAMES, name).value_or(name);
}

std::string camel_to_snake_case(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 4);
    for (size_t i = 0; i < name.size();) {
        char32_t cp;
        size_t len = decode(name, i, cp);
        if (i > 0 && is_uppercase(cp)) out += '_';
        if (len == 1) {
            out += ascii_lower(name[i]);
        } else {
            out.append(name, i, len);
        }
        i += len;
    }
    return out;
}

std::string module_name(std::string_view name) { return bare_identifier(camel_to_snake_case(name)); }

std::string constant_base_name(std::string_view name) {
    std::string out = camel_to_snake_case(name);
    if (is_keyword(out) || out == "_") return out + '_';
    if (!out.empty() && !starts_identifier(out)) return fill("_«name»"_t, {{"name", out}});
    return out;
}

std::string snake_to_upper_case(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = ascii_upper(c);
    return out;
}

std::string capitalize_first_letter(std::string_view name) {
    std::string out(name);
    if (!out.empty()) out[0] = ascii_upper(out[0]);
    return out;
}

std::string capnp_name_to_rust_name(std::string_view name, NameKind kind) {
    switch (kind) {
        case NameKind::Module: return module_name(name);
        case NameKind::Constant: return constant_base_name(name);
        case NameKind::Exact: break;
    }
    return bare_identifier(name);
}

Result<std::string_view> name_annotation_value(schema::Annotation::Reader annotation) {
    auto value = annotation.getValue();
    if (value.which() != schema::Value::TEXT) {
        return fail("expected rust.name annotation value to be of type Text");
    }
    std::string_view text = TRY(read_text(value.getText(), TextRole::Text));
    // Every character must be able to stand in an identifier: prefixes,
    // suffixes and escapes make any such name one where it is written
    // (get_2d, _2d, type_), but nothing makes one of "x²" or "a-b".
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        size_t len = decode(text, i, cp);
        if (cp < 0x80 ? !(cp == '_' || (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z'))
                      : !unicode::is_xid_continue(cp)) {
            return fail(fill("rust.name annotation value «value» must only contain characters that can be part of an "
                             "identifier (letters, digits, '_'), not «character»"_t,
                             {{"value", quote(text)}, {"character", quote(text.substr(i, len))}}));
        }
        i += len;
    }
    return text;
}

namespace {

template <class Reader>
Result<std::string_view> annotated_name(Reader reader) {
    for (auto annotation : reader.getAnnotations()) {
        if (annotation.getId() == NAME_ANNOTATION_ID) return name_annotation_value(annotation);
    }
    return read_text(reader.getName(), TextRole::Name);
}

}  // namespace

Result<std::string_view> get_field_name(schema::Field::Reader field) {
    std::string_view name = TRY(annotated_name(field));
    if (name.empty()) return fail("rust.name annotation value of a field must not be empty");
    return name;
}
Result<std::string_view> get_enumerant_name(schema::Enumerant::Reader enumerant) {
    std::string_view name = TRY(annotated_name(enumerant));
    if (name.empty()) return fail("rust.name annotation value of an enumerant must not be empty");
    return name;
}

Result<std::string> enumerant_variant_name(std::string_view name) {
    if (name.empty()) return fail("rust.name annotation value of an enumerant must not be empty");
    return bare_identifier(capitalize_first_letter(name));
}

std::string union_variant_name(std::string_view name) { return bare_identifier(capitalize_first_letter(name)); }

std::string enum_module_name(std::string_view enum_name) {
    std::string module = module_name(enum_name);
    if (module == enum_name) module += '_';
    return module;
}

std::string default_constant_name(std::string_view field_name) {
    return fill("DEFAULT_«NAME»"_t, {{"NAME", snake_to_upper_case(camel_to_snake_case(field_name))}});
}

std::string implicit_struct_name(std::string_view method_name, MethodStructRole role) {
    return module_name(role == MethodStructRole::Params ? fill("«method»Params"_t, {{"method", method_name}})
                                                        : fill("«method»Results"_t, {{"method", method_name}}));
}

std::string stem_identifier(std::string_view stem) {
    std::string out;
    out.reserve(stem.size() + 1);
    for (size_t i = 0; i < stem.size();) {
        char32_t cp;
        size_t len = decode(stem, i, cp);
        if (unicode::is_xid_continue(cp)) {
            out.append(stem, i, len);
        } else {
            out += '_';
        }
        i += len;
    }
    if (!out.empty()) {
        char32_t first;
        decode(out, 0, first);
        if (first != '_' && !unicode::is_xid_start(first)) out.insert(out.begin(), '_');
    }
    return out;
}

Result<std::string> root_module_name(std::string_view filename) {
    std::string stem = TRY(path_to_stem_string(std::filesystem::path(std::string(filename))));
    return fill("«stem»_capnp"_t, {{"stem", stem_identifier(stem)}});
}

Result<std::string> path_to_stem_string(const std::filesystem::path& path) {
    // The last component as the platform's path rules see it: trailing
    // separators and "." components do not count, ".." has no file name.
    const std::string& whole = path.native();
    std::string_view rest(whole);
    std::string_view name;
    while (!rest.empty()) {
        size_t slash = rest.rfind('/');
        std::string_view component = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash);
        if (component.empty() || component == ".") continue;
        name = component;
        break;
    }
    if (name.empty() || name == "..") return fail("file has no stem: " + quote(whole));
    size_t dot = name.rfind('.');
    std::string_view stem = (dot == std::string_view::npos || dot == 0) ? name : name.substr(0, dot);
    if (!is_valid_utf8(stem)) return fail("bad filename: " + quote(stem));
    return std::string(stem);
}

}  // namespace tolvane
