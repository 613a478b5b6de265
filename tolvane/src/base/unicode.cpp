/*
 * Answers Unicode property questions from sorted tables of change points included from
 * unicode_tables.inc, each property being one binary search, and decodes single UTF-8 sequences
 * strictly, refusing overlong forms, surrogates and values past U+10FFFF.
 */
#include "base/unicode.h"

#include <algorithm>
#include <iterator>

namespace tolvane::unicode {

namespace {

#include "unicode_tables.inc"

// In the set when an odd number of changes are at or below `c`.
template <size_t N>
bool in(const char32_t (&changes)[N], char32_t c) {
    // upper_bound counts the change points at or below c, so each table must be sorted ascending:
    // with changes {0x41, 0x5B}, 0x41 counts 1 and is in, 0x5B counts 2 and is out.
    return (std::upper_bound(std::begin(changes), std::end(changes), c) - std::begin(changes)) % 2 == 1;
}

}  // namespace

bool is_uppercase(char32_t c) { return in(UPPERCASE_CHANGES, c); }
bool is_alphanumeric(char32_t c) { return in(ALPHANUMERIC_CHANGES, c); }
bool is_xid_start(char32_t c) { return in(XID_START_CHANGES, c); }
bool is_xid_continue(char32_t c) { return in(XID_CONTINUE_CHANGES, c); }
bool needs_escape(char32_t c) { return in(NEEDS_ESCAPE_CHANGES, c); }

// i must be below s.size(), as the lead byte is read before any length check.
size_t decode_utf8(std::string_view s, size_t i, char32_t& c) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    unsigned char first = byte(0);
    if (first < 0x80) {
        c = first;
        return 1;
    }
    size_t length;
    char32_t min;
    // Lead bytes 0x80 to 0xC1 and above 0xF4 fall to the final else: continuation bytes, overlong
    // two-byte leads and leads past U+10FFFF.
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2, min = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3, min = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4, min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() - i < length) return 0;
    // The mask keeps the lead's payload bits: for E2 82 AC, 0xE2 & 0x0F = 0x2, then (0x2 << 6) |
    // 0x02 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
    char32_t value = first & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(k) & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    c = value;
    return length;
}

}  // namespace tolvane::unicode
