// Rust spellings of schema values: string, float and byte-array literals, and
// the variant name of an enumerant. Each literal denotes exactly the value it
// was made from.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "request/request.h"

namespace tolvane {

// A Rust string literal for UTF-8 text (checked before, as read_text does):
// "a\"b\n\u{202e}". Backslash, quote, tab, CR, LF and NUL take their short
// escapes; every other character that is not printable takes \u{…}.
std::string rust_string_literal(std::string_view utf8);

// True for a code point that the string literal writes as \u{…}: controls,
// format characters, unassigned code points, private use, surrogates, line and
// paragraph separators, white space other than the plain blank, and default
// ignorable code points (invisible in print).
bool needs_unicode_escape(char32_t code_point);
// "\u{1f}": lower-case digits, no leading zeros.
std::string unicode_escape(char32_t code_point);

// The shortest scientific form that reads back to the same value of its
// width: 1.2345e3, 5e-1, -0e0; f32::NAN, f64::INFINITY, f32::NEG_INFINITY.
std::string float_literal(float value);
std::string float_literal(double value);

// [1, 2, 255]; [] for no bytes.
std::string data_literal(std::span<const uint8_t> bytes);
// The same without the brackets: 1, 2, 255.
std::string data_items(std::span<const uint8_t> bytes);

// An id as a Rust literal, in groups of four digits: 0x9eb3_2e19_f86e_e174.
std::string format_u64(uint64_t value);
// Lower-case hexadecimal without grouping or leading zeros: 0x1f -> "1f".
std::string plain_hex(uint64_t value);

}  // namespace tolvane
