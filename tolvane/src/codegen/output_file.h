// Where a generated module goes and how it gets there: the checks on a
// requested file name, and a write that either replaces the file whole or
// leaves the old one as it was.
#pragma once

#include <filesystem>
#include <string_view>

#include "codegen/formatted_text.h"
#include "tolvane/error.h"

namespace tolvane {

// A requested file name that can be joined to the output directory: not
// empty, relative, without "." or ".." components and without control
// characters (NUL, line breaks and the rest of C0, DEL, C1). The error names it.
Result<> check_requested_file_name(std::string_view name);

// Creates `dir` and its missing ancestors; the error names `dir`.
Result<> create_output_directory(const std::filesystem::path& dir);

// Brings the file at `path` to hold exactly the flattened `text`. An existing
// file with that content is left untouched (its modification time too).
// Otherwise the text goes to a new file beside it, which is renamed over
// `path` only once it is complete; on failure it is removed and the old file
// stays whole. Anything but a regular file at `path` (a directory, a FIFO, a
// device) is refused before it is opened. Every error names `path`.
Result<> replace_file(const std::filesystem::path& path, const FormattedText& text);
// The same for bytes held in memory.
Result<> replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tolvane
