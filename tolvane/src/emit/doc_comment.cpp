#include "emit/doc_comment.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "types/literals.h"

namespace tolvane {

namespace {

// Shown as \u{…}: it would end the line in some reader, change the direction
// of the text around it, or is refused by rustc in a comment.
bool escaped_in_comment(char32_t c) {
    if (c == '\t') return false;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;  // controls (C0, DEL, C1 with NEL)
    if (c == 0x2028 || c == 0x2029) return true;            // line and paragraph separators
    if (c == 0x061C || c == 0x200E || c == 0x200F) return true;  // directional marks
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);  // embeddings, overrides, isolates
}

// One line of the comment (no line break in it), escaped and without
// trailing blanks.
std::string comment_line(std::string_view text) {
    std::string out = comment_text(text);
    out.erase(out.find_last_not_of(" \t") + 1);
    return out;
}

}  // namespace

std::string comment_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t c;
        size_t length = unicode::decode_utf8(text, i, c);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (escaped_in_comment(c)) {
            out += unicode_escape(c);
        } else {
            out.append(text, i, length);
        }
        i += length;
    }
    return out;
}

FormattedText doc_comment(std::string_view text) {
    // Most items have no comment, and without --doc-comments none has.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return {};
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
        lines.push_back(comment_line(text.substr(start, i - start)));
        if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    auto first = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return !l.empty(); });
    auto last = std::find_if(lines.rbegin(), lines.rend(), [](const auto& l) { return !l.empty(); }).base();
    if (first >= last) return {};

    size_t longest_run = 0;
    for (auto line = first; line != last; ++line) {
        size_t run = 0;
        for (char c : *line) {
            run = c == '`' ? run + 1 : 0;
            longest_run = std::max(longest_run, run);
        }
    }
    std::string fence(std::max<size_t>(3, longest_run + 1), '`');

    FormattedText out;
    out.append_line(0, fill("/// «fence»text"_t, {{"fence", fence}}));
    for (auto line = first; line != last; ++line) {
        out.append_line(0, line->empty() ? std::string("///") : fill("/// «line»"_t, {{"line", *line}}));
    }
    out.append_line(0, fill("/// «fence»"_t, {{"fence", fence}}));
    return out;
}

Result<FormattedText> doc_comment(const Result<std::string_view>& text) { return doc_comment(TRY(text)); }

}  // namespace tolvane
