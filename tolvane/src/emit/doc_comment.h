// The schema's doc comments as Rust doc comments (with --doc-comments).
//
// A schema comment is plain text, not Markdown: it becomes `///` lines
// holding one fenced ```text block, so that rustdoc shows it as written and
// nothing in it is read as Markdown, HTML, a link or a doc test. The fence
// is longer than any run of backticks in the text, so no line closes it.
// Every line break of the text (\n, \r\n or a lone \r, which rustc refuses
// in a doc comment) starts a new `///` line, so no text reaches past its
// comment. Control characters other than tab, the line and paragraph
// separators and the bidirectional formatting characters (which rustc
// refuses in comments) are written as \u{…}. Blank lines at either end are
// left out; an empty comment gives no lines.
#pragma once

#include <string_view>

#include "base/formatted_text.h"
#include "tolvane/error.h"

namespace tolvane {

FormattedText doc_comment(std::string_view text);
// `text` as it can stand in a comment line (a file name in a header): every
// character that would end the line or that rustc refuses in a comment
// (controls, line separators, bidirectional formatting) written as \u{…},
// bytes that are not UTF-8 as U+FFFD.
std::string comment_text(std::string_view text);
// The same for a doc comment as the model keeps it (an unreadable one fails).
Result<FormattedText> doc_comment(const Result<std::string_view>& text);

}  // namespace tolvane
