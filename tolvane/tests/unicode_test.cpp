// The Unicode tables written at build time answer as ICU does, for every
// code point; the UTF-8 decoder accepts exactly the strict forms.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <functional>
#include <string>

#include "base/unicode.h"

namespace tolvane::unicode_test {
namespace {

bool icu_alphanumeric(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    auto category = u_charType(c);
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

bool icu_needs_escape(UChar32 c) {
    if (c == ' ') return false;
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
            return u_isUWhiteSpace(c) || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
    }
}

struct PropertyCase {
    const char* name;
    std::function<bool(char32_t)> table;
    std::function<bool(UChar32)> icu;
};

TEST(Unicode, EveryTableAgreesWithIcuOnEveryCodePoint) {
    const PropertyCase cases[] = {
        {"uppercase", unicode::is_uppercase, [](UChar32 c) { return u_hasBinaryProperty(c, UCHAR_UPPERCASE) != 0; }},
        {"alphanumeric", unicode::is_alphanumeric, icu_alphanumeric},
        {"xid_start", unicode::is_xid_start, [](UChar32 c) { return u_hasBinaryProperty(c, UCHAR_XID_START) != 0; }},
        {"xid_continue", unicode::is_xid_continue,
         [](UChar32 c) { return u_hasBinaryProperty(c, UCHAR_XID_CONTINUE) != 0; }},
        {"needs_escape", unicode::needs_escape, icu_needs_escape},
    };
    for (const auto& c : cases) {
        unsigned members = 0;
        unsigned differences = 0;
        for (UChar32 code_point = 0; code_point <= 0x10FFFF; ++code_point) {
            bool expected = c.icu(code_point);
            members += expected;
            if (c.table(static_cast<char32_t>(code_point)) == expected) continue;
            if (++differences <= 5) ADD_FAILURE() << c.name << " differs from ICU at U+" << std::hex << code_point;
        }
        EXPECT_EQ(differences, 0u) << c.name;
        // Every set has members and non-members: a table that lost its entries would not pass.
        EXPECT_GT(members, 0u) << c.name;
        EXPECT_LT(members, 0x110000u) << c.name;
    }
}

TEST(Unicode, DecodesStrictUtf8AndRefusesEverythingElse) {
    struct Case {
        std::string bytes;
        size_t length;  // 0: refused
        char32_t code_point;
    };
    const Case cases[] = {
        {"A", 1, U'A'},
        {"\x7f", 1, 0x7F},
        {"\xc2\x80", 2, 0x80},
        {"\xdf\xbf", 2, 0x7FF},
        {"\xe0\xa0\x80", 3, 0x800},
        {"\xed\x9f\xbf", 3, 0xD7FF},
        {"\xee\x80\x80", 3, 0xE000},
        {"\xef\xbf\xbf", 3, 0xFFFF},
        {"\xf0\x90\x80\x80", 4, 0x10000},
        {"\xf4\x8f\xbf\xbf", 4, 0x10FFFF},
        {"\xc0\x80", 0, 0},              // overlong NUL
        {"\xc1\xbf", 0, 0},              // overlong
        {"\xe0\x9f\xbf", 0, 0},          // overlong three-byte form
        {"\xf0\x8f\xbf\xbf", 0, 0},      // overlong four-byte form
        {"\xed\xa0\x80", 0, 0},          // a surrogate
        {"\xf4\x90\x80\x80", 0, 0},      // past U+10FFFF
        {"\xf5\x80\x80\x80", 0, 0},      // no such lead byte
        {"\x80", 0, 0},                  // a lone continuation byte
        {"\xe2\x82", 0, 0},              // cut short
        {"\xe2\x28\xa1", 0, 0},          // a continuation byte missing
    };
    for (const auto& c : cases) {
        char32_t code_point = 0xFFFFFFFF;
        EXPECT_EQ(unicode::decode_utf8(c.bytes, 0, code_point), c.length) << ::testing::PrintToString(c.bytes);
        if (c.length != 0) {
            EXPECT_EQ(code_point, c.code_point) << ::testing::PrintToString(c.bytes);
        }
    }
    // Decoding starts at the index given.
    char32_t code_point = 0;
    EXPECT_EQ(unicode::decode_utf8("ab\xc3\xa9", 2, code_point), 2u);
    EXPECT_EQ(code_point, U'\u00e9');
}

}  // namespace
}  // namespace tolvane::unicode_test
