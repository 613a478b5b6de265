#include "types/literals.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "base/formatted_text.h"
#include "base/unicode.h"

namespace tolvane {

std::string unicode_escape(char32_t code_point) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(code_point));
    return fill("\\u{«digits»}"_t, {{"digits", std::string_view(digits)}});
}

namespace {

// Rewrites the exponent of to_chars' scientific form ("e+03", "e-05") as Rust
// reads it best: "e3", "e-5", "e0".
std::string compact_exponent(std::string_view scientific) {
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

// The significant digits of a scientific form ("-1.25e+03" -> "125").
std::string significant_digits(std::string_view scientific) {
    std::string digits;
    for (char c : scientific.substr(0, scientific.find('e'))) {
        if (c >= '0' && c <= '9') digits += c;
    }
    return digits;
}

// When two shortest digit strings read back to the value and lie equally
// near it, to_chars may write the one nearer zero; Rust's formatting writes
// the one farther from zero. Returns that one for such a tie, else the
// shortest form unchanged.
template <class F>
std::string farther_from_zero_on_tie(F value, std::string shortest) {
    std::string digits = significant_digits(shortest);
    // The exact decimal value: every binary float has a finite expansion
    // shorter than this precision.
    char exact_buffer[1100];
    auto exact_end = std::to_chars(exact_buffer, exact_buffer + sizeof exact_buffer, value,
                                   std::chars_format::scientific, 1070);
    if (exact_end.ec != std::errc()) panic("float does not fit its buffer");
    std::string_view exact(exact_buffer, exact_end.ptr - exact_buffer);
    std::string exact_digits = significant_digits(exact);
    // A tie: the shortest digits are the exact ones cut off, and the rest is a
    // five followed by zeros only.
    if (exact.substr(exact.find('e')) != std::string_view(shortest).substr(shortest.find('e'))) return shortest;
    if (!exact_digits.starts_with(digits) || exact_digits.size() <= digits.size()) return shortest;
    if (exact_digits[digits.size()] != '5') return shortest;
    if (exact_digits.find_first_not_of('0', digits.size() + 1) != std::string::npos) return shortest;

    // One more unit in the last digit, carried; a carry out of the first
    // digit moves the exponent.
    std::string upper = digits;
    size_t i = upper.size();
    while (i > 0 && upper[i - 1] == '9') upper[--i] = '0';
    int exponent = std::stoi(shortest.substr(shortest.find('e') + 1));
    if (i == 0) {
        upper.insert(upper.begin(), '1');
        ++exponent;
    } else {
        ++upper[i - 1];
    }
    while (upper.size() > 1 && upper.back() == '0') upper.pop_back();
    std::string text = value < 0 ? "-" : "";
    text += upper[0];
    // Appended piece by piece: GCC 12 warns (-Wrestrict, falsely) about "." + a string here.
    if (upper.size() > 1) {
        text += '.';
        text.append(upper, 1);
    }
    text += 'e';
    text += std::to_string(exponent);
    F parsed{};
    auto read = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (read.ec != std::errc() || parsed != value) return shortest;
    return text;
}

template <class F>
std::string float_text(F value, std::string_view type) {
    if (std::isnan(value)) return fill("«type»::NAN"_t, {{"type", type}});
    if (std::isinf(value)) return fill(value > 0 ? "«type»::INFINITY"_t : "«type»::NEG_INFINITY"_t, {{"type", type}});
    // Without a precision, to_chars writes the shortest digits that read back
    // to the same value of this width.
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (error != std::errc()) panic("float does not fit its buffer");
    return compact_exponent(farther_from_zero_on_tie(value, std::string(buffer, end - buffer)));
}

}  // namespace

bool needs_unicode_escape(char32_t code_point) { return unicode::needs_escape(code_point); }

std::string rust_string_literal(std::string_view utf8) {
    std::string out = "\"";
    out.reserve(utf8.size() + 2);
    for (size_t i = 0; i < utf8.size();) {
        char32_t c;
        size_t length = unicode::decode_utf8(utf8, i, c);
        if (length == 0) panic("string literal of text that is not UTF-8");
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\0': out += "\\0"; break;
            default:
                if (needs_unicode_escape(c)) {
                    out += unicode_escape(c);
                } else {
                    out.append(utf8, i, length);
                }
        }
        i += length;
    }
    out += '"';
    return out;
}

std::string float_literal(float value) { return float_text(value, "f32"); }
std::string float_literal(double value) { return float_text(value, "f64"); }

std::string data_items(std::span<const uint8_t> bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ", ";
        char digits[4];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, bytes[i]).ptr);
    }
    return out;
}

std::string data_literal(std::span<const uint8_t> bytes) { return "[" + data_items(bytes) + "]"; }

std::string format_u64(uint64_t value) {
    char digits[17];
    std::snprintf(digits, sizeof digits, "%" PRIx64, value);
    std::string_view hex(digits);
    std::string out = "0x";
    for (size_t i = 0; i < hex.size(); ++i) {
        if (i > 0 && (hex.size() - i) % 4 == 0) out += '_';
        out += hex[i];
    }
    return out;
}

std::string plain_hex(uint64_t value) {
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    return std::string(digits, end);
}

}  // namespace tolvane
