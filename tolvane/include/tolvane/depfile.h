// Dependency files in the make format that Ninja, Make and CMake read.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tolvane/error.h"

namespace tolvane {

// One rule, "TARGET...: PREREQUISITE...", with blanks, "#" and "$" escaped
// and a newline at the end. Paths are made absolute against the current
// directory, so the rule means the same to a tool that runs elsewhere. A
// path holding a line break cannot be written and is an error.
Result<std::string> dependency_rule(const std::vector<std::filesystem::path>& targets,
                                    const std::vector<std::filesystem::path>& prerequisites);

}  // namespace tolvane
