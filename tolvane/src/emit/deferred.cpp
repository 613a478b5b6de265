#include "emit/deferred.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tolvane {

DeferredParts::DeferredParts(size_t held_limit) : held_limit_(held_limit) {
    // Generated text holds no control characters on a line of its own; the
    // object's address tells the markers of two runs apart.
    marker_ = "\x01tolvane-deferred-" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "-";
}

FormattedText DeferredParts::add(Part part) {
    parts_.push_back(std::move(part));
    // The index is the part's position in parts_, so the first part's marker line ends in "0", the
    // second in "1", and so on.
    return line(marker_ + std::to_string(parts_.size() - 1));
}

Result<> DeferredParts::write(const FormattedText& text, unsigned level, std::string& out,
                              const std::function<void(std::string&)>& full) const {
    // With no parts the text cannot hold a marker of this object, so it goes straight to write_to
    // and is never scanned.
    if (parts_.empty()) {
        text.write_to(out, level, full);
        return {};
    }
    // The text is written a piece of whole lines at a time into `written`,
    // and passed on from there.
    std::string written;
    Result<> result;
    // write_to hands over whole lines at a time. Each piece is scanned for markers and then
    // cleared, so `written` never holds more than one piece. After the first failure the remaining
    // pieces are still cleared but no longer passed on.
    text.write_to(written, level, [&](std::string& piece) {
        if (result) result = pass_on(piece, out, full);
        piece.clear();
    });
    TRY_VOID(result);
    // The lines that write_to kept back at its end are scanned last.
    return pass_on(written, out, full);
}

Result<> DeferredParts::pass_on(std::string_view written, std::string& out,
                                const std::function<void(std::string&)>& full) const {
    auto add = [&](std::string_view bytes) {
        out.append(bytes);
        // Like write_to, out is handed to `full` once it reaches WRITE_CHUNK, so writing a large
        // part never piles up in out.
        if (out.size() >= FormattedText::WRITE_CHUNK) full(out);
    };
    while (!written.empty()) {
        size_t at = written.find(marker_);
        // line_start becomes the byte after the newline before the marker, or 0 when the marker is
        // on the first line of `written` or there is no marker.
        size_t line_start = at == std::string_view::npos ? 0 : written.rfind('\n', at);
        line_start = line_start == std::string_view::npos || at == std::string_view::npos ? 0 : line_start + 1;
        size_t line_end = at == std::string_view::npos ? std::string_view::npos : written.find('\n', at);
        std::string_view blanks = at == std::string_view::npos ? std::string_view() : written.substr(line_start, at - line_start);
        size_t index = 0;
        // A marker counts only as a line of its own: nothing before it but spaces, in a multiple
        // of four, and a newline after it. For example, eight spaces, the marker and "3\n" make
        // part 3 at level 2.
        bool is_marker = at != std::string_view::npos && line_end != std::string_view::npos &&
                         blanks.find_first_not_of(' ') == std::string_view::npos && blanks.size() % 4 == 0;
        if (is_marker) {
            std::string_view digits = written.substr(at + marker_.size(), line_end - at - marker_.size());
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
            // The digits must parse completely and name an existing part. Otherwise the line is
            // copied unchanged as ordinary text.
            is_marker = error == std::errc() && end == digits.data() + digits.size() && index < parts_.size();
        }
        if (!is_marker) {
            // For ordinary text everything up to the end of the line holding the match is copied,
            // or all of `written` if there is no match or no newline after it. The loop then
            // searches again from there.
            size_t upto = at == std::string_view::npos || line_end == std::string_view::npos ? written.size()
                                                                                            : line_end + 1;
            add(written.substr(0, upto));
            written.remove_prefix(upto);
            continue;
        }
        add(written.substr(0, line_start));
        // The level is the number of leading spaces over four. The part's pieces go through write
        // at that level, so markers inside them are expanded too.
        const unsigned level = static_cast<unsigned>(blanks.size() / 4);
        TRY_VOID(parts_[index]([&](const FormattedText& piece) { return write(piece, level, out, full); }));
        // The marker line is dropped together with its newline.
        written.remove_prefix(line_end + 1);
    }
    return {};
}

}  // namespace tolvane
