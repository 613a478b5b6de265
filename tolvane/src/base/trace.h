// The template trace: with the environment variable TOLVANE_TRACE=1 every
// generated line ends with a comment naming the source file and line of the
// template (or the line() / append_line() call) that wrote it:
//
//     pub fn set_flag(&mut self, value: bool)  { // tolvane/src/emit/setters.cpp:272
//
// so the template of any generated line is found at once. Off by default, and
// then the output is unchanged; the switch is read once, when the program
// starts, and never changes after (it is the one process-wide setting, as it
// changes nothing but these comments). The text layer (formatted_text.h)
// asks for the comments; this knows nothing of texts.
#pragma once

#include <source_location>
#include <string>

namespace tolvane {

namespace trace_detail {
extern const bool on;
}

inline bool tracing() { return trace_detail::on; }

// " // «file»:«line»" for the source line `lines_below` lines under `where`;
// the file is named from the repository root (tolvane/src/…).
std::string trace_comment(std::source_location where, unsigned lines_below);

}  // namespace tolvane
