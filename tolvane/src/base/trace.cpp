#include "base/trace.h"

#include <cstdlib>
#include <string_view>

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

}  // namespace

std::string trace_comment(std::source_location where, unsigned lines_below) {
    std::string comment = " // ";
    comment += repository_path(where.file_name());
    comment += ':';
    comment += std::to_string(where.line() + lines_below);
    return comment;
}

}  // namespace tolvane
