// Views of a text that only the tests need: the whole text as one string,
// its lines, and the pieces the writer hands out.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/formatted_text.h"

namespace tolvane {

// Hands `sink` the text's lines at `level` in the pieces write_to makes;
// fails as the text's produced blocks do.
inline Result<> stream(const FormattedText& text, unsigned level, const std::function<void(std::string_view)>& sink) {
    std::string piece;
    TRY_VOID(text.write_to(piece, level, [&](std::string& full) -> Result<> {
        sink(full);
        full.clear();
        return {};
    }));
    if (!piece.empty()) sink(piece);
    return {};
}

// The lines at `level`, each followed by a newline (a produced block that
// fails throws its error).
inline std::string text_at(const FormattedText& text, unsigned level) {
    std::string out;
    stream(text, level, [&](std::string_view piece) { out += piece; }).value();
    return out;
}

// The text of one output file: its lines, or one newline when it has none.
inline std::string stringify(const FormattedText& text) {
    std::string out = text_at(text, 0);
    if (out.empty()) out.push_back('\n');
    return out;
}

inline std::vector<std::string> to_lines(const FormattedText& text, unsigned level) {
    std::string all = text_at(text, level);
    std::vector<std::string> lines;
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\n', start);
        lines.emplace_back(all, start, end - start);
        start = end + 1;
    }
    return lines;
}

}  // namespace tolvane
