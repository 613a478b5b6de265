// Writes the Unicode property tables of the generator (src/base/unicode.h)
// from the ICU this program is built with. It runs once while the library is
// built; the generator itself then needs no ICU and none of its data.
//
//   tolvane-unicode-tables OUT.inc
//
// Each table is the list of code points at which membership changes, in
// ascending order: a code point is in the set when an odd number of entries
// are at or below it.
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

bool is_alphanumeric(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    auto category = u_charType(c);
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

bool needs_escape(UChar32 c) {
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
            break;
    }
    return u_isUWhiteSpace(c) || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

struct Property {
    const char* name;
    std::function<bool(UChar32)> holds;
};

std::string table(const Property& property) {
    std::string out = "inline constexpr char32_t ";
    out += property.name;
    out += "[] = {";
    bool inside = false;
    unsigned count = 0;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        if (property.holds(c) == inside) continue;
        inside = !inside;
        out += count % 8 == 0 ? "\n    " : " ";
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%X,", static_cast<unsigned>(c));
        out += hex;
        ++count;
    }
    out += "\n};\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.inc\n", argv[0]);
        return EXIT_FAILURE;
    }
    const Property properties[] = {
        {"UPPERCASE_CHANGES", [](UChar32 c) { return u_hasBinaryProperty(c, UCHAR_UPPERCASE) != 0; }},
        {"ALPHANUMERIC_CHANGES", is_alphanumeric},
        {"XID_START_CHANGES", [](UChar32 c) { return u_hasBinaryProperty(c, UCHAR_XID_START) != 0; }},
        {"XID_CONTINUE_CHANGES", [](UChar32 c) { return u_hasBinaryProperty(c, UCHAR_XID_CONTINUE) != 0; }},
        {"NEEDS_ESCAPE_CHANGES", needs_escape},
    };
    std::string text = "// Written by tolvane-unicode-tables from ICU " U_ICU_VERSION " (Unicode " U_UNICODE_VERSION
                       "); do not edit.\n";
    for (const auto& property : properties) text += table(property);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return EXIT_FAILURE;
    }
    bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
