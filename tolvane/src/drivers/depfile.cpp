#include "tolvane/depfile.h"

#include <system_error>

namespace tolvane {

namespace {

Result<std::string> escaped(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return fail("cannot make the path `" + path.native() + "` absolute: " + error.message());
    const std::filesystem::path normal = absolute.lexically_normal();
    std::string text;
    for (char c : normal.native()) {
        switch (c) {
            case '\n':
            case '\r':
                return fail("cannot write the path `" + path.native() + "` into a dependency file: it holds a line break");
            case ' ':
            case '\t':
            case '#':
                text += '\\';
                text += c;
                break;
            case '$':
                text += "$$";
                break;
            default:
                text += c;
        }
    }
    return text;
}

}  // namespace

Result<std::string> dependency_rule(const std::vector<std::filesystem::path>& targets,
                                    const std::vector<std::filesystem::path>& prerequisites) {
    std::string rule;
    for (const auto& target : targets) {
        if (!rule.empty()) rule += ' ';
        rule += TRY(escaped(target));
    }
    rule += ':';
    for (const auto& prerequisite : prerequisites) {
        rule += ' ';
        rule += TRY(escaped(prerequisite));
    }
    rule += '\n';
    return rule;
}

}  // namespace tolvane
