// The Unicode properties the generator asks about, answered from tables
// that tolvane-unicode-tables derives from ICU while the library is built
// (tools/unicode_tables.cpp): the program carries a few kilobytes of ranges
// instead of ICU's data.
#pragma once

#include <cstddef>
#include <string_view>

namespace tolvane::unicode {

// Uppercase (the Unicode property, not only the Lu category).
bool is_uppercase(char32_t c);
// Alphabetic, or a number: decimal digit (Nd), letter (Nl) or other (No).
bool is_alphanumeric(char32_t c);
bool is_xid_start(char32_t c);
bool is_xid_continue(char32_t c);
// Shown as \u{…} in a Rust string literal: controls, format characters,
// unassigned and private-use code points, surrogates, line and paragraph
// separators, white space other than ' ', and default-ignorable code points.
bool needs_escape(char32_t c);

// Decodes the UTF-8 sequence at `s[i]` strictly (no overlong forms,
// surrogates or code points past U+10FFFF) into `c` and returns its length,
// or 0 when the bytes there are not such a sequence.
size_t decode_utf8(std::string_view s, size_t i, char32_t& c);

}  // namespace tolvane::unicode
