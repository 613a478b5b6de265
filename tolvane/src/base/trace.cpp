#include "base/trace.h"

#include <cstdlib>

namespace tolvane {

namespace trace_detail {

namespace {
bool read_switch() {
    const char* value = std::getenv("TOLVANE_TRACE");
    return value != nullptr && std::string_view(value) == "1";
}
}  // namespace

const bool on = read_switch();

}  // namespace trace_detail

namespace {

// The path from the repository root: the part from the last "tolvane/src/"
// (or "tolvane/" before a tools or tests folder) on, else the whole name.
std::string_view repository_path(std::string_view file) {
    for (std::string_view root : {"tolvane/src/", "tolvane/tools/", "tolvane/tests/"}) {
        size_t at = file.rfind(root);
        if (at != std::string_view::npos) return file.substr(at);
    }
    return file;
}

// The hole a line consists of alone, as the template parser sees it, or "".
std::string_view lone_hole(std::string_view content) {
    constexpr std::string_view open = template_parse::OPEN, close = template_parse::CLOSE;
    if (content.starts_with(open) && content.ends_with(close) && content.size() > open.size() + close.size() &&
        content.find(open, open.size()) == std::string_view::npos) {
        return content.substr(open.size(), content.size() - open.size() - close.size());
    }
    return {};
}

bool given_a_block(std::string_view name, std::initializer_list<Hole> holes) {
    for (const Hole& hole : holes) {
        if (hole.name == name) return hole.block() != nullptr;
    }
    return false;
}

}  // namespace

std::string trace_comment(std::source_location where, unsigned lines_below) {
    std::string comment = " // ";
    comment += repository_path(where.file_name());
    comment += ':';
    comment += std::to_string(where.line() + lines_below);
    return comment;
}

std::string traced_template(const Template& tmpl, std::initializer_list<Hole> holes, std::source_location where) {
    std::string_view text = tmpl.text;
    // render drops one leading newline, with which the template starts on the line below `where`.
    unsigned first_line = 0;
    if (text.starts_with('\n')) {
        first_line = 1;
        text.remove_prefix(1);
    }
    bool trailing_newline = text.ends_with('\n');
    if (trailing_newline) text.remove_suffix(1);

    std::string out = tmpl.text.starts_with('\n') ? "\n" : "";
    unsigned index = 0;
    for (size_t pos = 0;; ++index) {
        size_t end = text.find('\n', pos);
        std::string_view raw = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        out += raw;
        size_t blanks = raw.find_first_not_of(' ');
        if (blanks != std::string_view::npos) {
            std::string_view hole = lone_hole(raw.substr(blanks));
            if (hole.empty() || !given_a_block(hole, holes)) out += trace_comment(where, first_line + index);
        }
        if (end == std::string_view::npos) break;
        out += '\n';
        pos = end + 1;
    }
    if (trailing_newline) out += '\n';
    return out;
}

}  // namespace tolvane
