#include "tolvane/depfile.h"

#include <string_view>
#include <system_error>

#include "drivers/output_file.h"

namespace tolvane {

namespace {

enum class Role { Target, Prerequisite };

// Why make or ninja would not read `c` at `i` of `text` back as itself, or
// nullptr when it can be written (escaped where needed). The two parsers
// agree on little beyond letters, digits and a few marks: ninja ends a name
// at any character outside its plain set that it has no escape for, and make
// reads "=", ";" and "|" as syntax, globs "*", "?" and "[", takes a target
// with "%" for a pattern and a name ending in ")" for an archive member.
const char* unreadable(std::string_view text, size_t i, Role role) {
    char c = text[i];
    auto byte = static_cast<unsigned char>(c);
    if (c == '\n' || c == '\r') return "it holds a line break";
    if (byte < 0x20 || byte == 0x7f) return "it holds a control character (a tab, for one), which ninja cannot read";
    switch (c) {
        case '*': case '?': case '[': case ']':
            return "it holds a wildcard character (* ? [ ]), which make expands and ninja cannot read";
        case '=': case ';': case '|':
            return "it holds = ; or |, which make reads as part of the rule";
        case '\'': case '"': case '&': case '^': case '`': case '<': case '>':
            return "it holds a character that ninja cannot read in a dependency file (' \" & ^ ` < >)";
        case '%':
            return role == Role::Target ? "it holds %, which makes make read the rule as a pattern rule" : nullptr;
        case ':':
            return i + 1 == text.size() ? "it ends in :, which ninja reads as the end of the target" : nullptr;
        case '\\':
            if (i + 1 == text.size()) return "it ends in a backslash";
            if (text[i + 1] == '#' || text[i + 1] == ':') return "it holds a backslash before # or :";
            return nullptr;
        case ')':
            return i + 1 == text.size() && text.find('(') != std::string_view::npos
                       ? "it ends in (...), which make reads as a member of an archive"
                       : nullptr;
        default: return nullptr;
    }
}

Result<std::string> escaped(const std::filesystem::path& path, Role role) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return fail("cannot make the path `" + path.native() + "` absolute: " + error.message());
    const std::string normal = absolute.lexically_normal().native();
    std::string text;
    for (size_t i = 0; i < normal.size(); ++i) {
        if (const char* why = unreadable(normal, i, role)) {
            return fail("cannot write the path `" + path.native() + "` into a dependency file: " + why);
        }
        char c = normal[i];
        switch (c) {
            case ' ':
            case '#':
            case ':':
                text += '\\';
                text += c;
                break;
            case '\\':
                // Before a blank both read 2N+1 backslashes as N and the blank.
                text += i + 1 < normal.size() && normal[i + 1] == ' ' ? "\\\\" : "\\";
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
        rule += TRY(escaped(target, Role::Target));
    }
    rule += ':';
    for (const auto& prerequisite : prerequisites) {
        rule += ' ';
        rule += TRY(escaped(prerequisite, Role::Prerequisite));
    }
    rule += '\n';
    return rule;
}

Result<> write_dependency_file(const std::filesystem::path& depfile, const std::vector<std::filesystem::path>& targets,
                               const std::vector<std::filesystem::path>& prerequisites,
                               const std::vector<std::filesystem::path>& other_outputs) {
    auto refuse = [&](const std::string& why) {
        return fail("cannot write the dependency file `" + depfile.native() + "`: " + why);
    };
    const std::filesystem::path where = resolved_path(depfile);
    for (const auto* outputs : {&targets, &other_outputs}) {
        for (const auto& output : *outputs) {
            if (resolved_path(output) == where) return refuse("it is the output file `" + output.native() + "`");
        }
    }
    std::string rule = TRY(dependency_rule(targets, prerequisites));
    auto written = replace_file(depfile, rule);
    if (written) return {};
    // "could not write «path»: «reason»" and "«path» is not a regular file" as the reason alone.
    std::string message = written.error().message;
    const std::string quoted = quote(depfile.native());
    if (std::string head = "could not write " + quoted + ": "; message.starts_with(head)) {
        message.erase(0, head.size());
    } else if (message.starts_with(quoted + " ")) {
        message = "it" + message.substr(quoted.size());
    }
    return refuse(message);
}

}  // namespace tolvane
