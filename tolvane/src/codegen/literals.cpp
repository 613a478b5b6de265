/*
 * Spells schema values as Rust literal text: strings with escapes chosen from ICU character
 * properties, floats in shortest round-trip scientific form, byte arrays as bracketed decimal
 * lists, and enumerants as capitalized variant names. The anonymous-namespace helpers serve the
 * public functions, and no state is kept between calls.
 */
#include "codegen/literals.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "codegen/naming.h"

namespace tolvane {

namespace {

// "\u{1f}" with lower-case digits and no leading zeros.
std::string unicode_escape(char32_t code_point) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(code_point));
    return std::string("\\u{") + digits + "}";
}

// Rewrites the exponent of to_chars' scientific form ("e+03", "e-05") as Rust
// reads it best: "e3", "e-5", "e0".
std::string compact_exponent(std::string_view scientific) {
    // Example: "1.5e+03" keeps "1.5", drops the plus sign and the leading zeros, giving "1.5e3";
    // "2e-05" gives "2e-5", and an all-zero exponent such as "e+00" becomes "e0". The scientific
    // form of to_chars always holds an 'e', so find does not return npos here.
    size_t e = scientific.find('e');
    std::string out(scientific.substr(0, e));
    out += 'e';
    std::string_view exponent = scientific.substr(e + 1);
    if (exponent.starts_with('-')) out += '-';
    if (exponent.starts_with('-') || exponent.starts_with('+')) exponent.remove_prefix(1);
    size_t first = exponent.find_first_not_of('0');
    out += first == std::string_view::npos ? std::string_view("0") : exponent.substr(first);
    return out;
}

template <class F>
std::string float_text(F value, std::string_view type) {
    std::string prefix(type);
    // to_chars would write "nan" or "inf", which Rust does not read as numbers, so these become
    // the type's associated constants, e.g. "f64::INFINITY".
    if (std::isnan(value)) return prefix + "::NAN";
    if (std::isinf(value)) return prefix + (value > 0 ? "::INFINITY" : "::NEG_INFINITY");
    // Without a precision, to_chars writes the shortest digits that read back
    // to the same value of this width.
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (error != std::errc()) panic("float does not fit its buffer");
    return compact_exponent(std::string_view(buffer, end - buffer));
}

}  // namespace

bool needs_unicode_escape(char32_t code_point) {
    UChar32 c = static_cast<UChar32>(code_point);
    // Space is let through first, since u_isUWhiteSpace below would otherwise escape it.
    if (c == U' ') return false;
    switch (u_charType(c)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_UNASSIGNED:
        case U_PRIVATE_USE_CHAR:
        case U_SURROGATE:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return true;
        default:
            break;
    }
    return u_isUWhiteSpace(c) || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

std::string rust_string_literal(std::string_view utf8) {
    std::string out = "\"";
    out.reserve(utf8.size() + 2);
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    int32_t length = static_cast<int32_t>(utf8.size());
    // Decoding goes by code point; `start` keeps the first byte of each one, so an unescaped
    // character is copied as its original UTF-8 bytes.
    for (int32_t i = 0; i < length;) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT gives a negative value for an ill-formed sequence.
        if (c < 0) panic("string literal of text that is not UTF-8");
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\0': out += "\\0"; break;
            default:
                if (needs_unicode_escape(static_cast<char32_t>(c))) {
                    out += unicode_escape(static_cast<char32_t>(c));
                } else {
                    out.append(utf8, static_cast<size_t>(start), static_cast<size_t>(i - start));
                }
        }
    }
    out += '"';
    return out;
}

std::string float_literal(float value) { return float_text(value, "f32"); }
std::string float_literal(double value) { return float_text(value, "f64"); }

// Each byte as a decimal number: {1, 255} gives "[1, 255]", and no bytes give "[]".
std::string data_literal(std::span<const uint8_t> bytes) {
    std::string out = "[";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(bytes[i]);
    }
    out += ']';
    return out;
}

Result<std::string> enumerant_variant_name(schema::Enumerant::Reader enumerant) {
    std::string_view name = TRY(get_enumerant_name(enumerant));
    // An empty name would give no variant identifier, so it fails before capitalizing.
    if (name.empty()) return fail("rust.name annotation value of an enumerant must not be empty");
    return capitalize_first_letter(name);
}

}  // namespace tolvane
