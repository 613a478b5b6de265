// Dependency files in the make format that Ninja, Make and CMake read.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tolvane/error.h"

namespace tolvane {

// One rule, "TARGET...: PREREQUISITE...", with a newline at the end, that
// make and ninja both read back as exactly these paths: blanks, "#" and ":"
// are escaped with a backslash, "$" as "$$". Paths are made absolute against
// the current directory, so the rule means the same to a tool that runs
// elsewhere. A path that one of them cannot read back whatever the escape (a
// line break or another control character, a wildcard, "=", ";", "|", a
// quote, "&", "^", "`", "<", ">", "%" in a target, a trailing ":" or
// backslash, a backslash before "#" or ":", a trailing "(...)") is an error
// naming the path.
Result<std::string> dependency_rule(const std::vector<std::filesystem::path>& targets,
                                    const std::vector<std::filesystem::path>& prerequisites);

// Writes that rule to `depfile` the way the modules are written: into a new
// file beside it, renamed over it when complete, so that a failed write
// leaves the old file whole; an unchanged file is left untouched. Anything
// but a regular file at `depfile` (a FIFO, a directory) is refused before it
// is opened, and so is a path that is one of `targets` or `other_outputs`
// (the raw request), links resolved. Every error names `depfile`.
Result<> write_dependency_file(const std::filesystem::path& depfile, const std::vector<std::filesystem::path>& targets,
                               const std::vector<std::filesystem::path>& prerequisites,
                               const std::vector<std::filesystem::path>& other_outputs = {});

}  // namespace tolvane
