#include "drivers/module_references.h"

#include <string.h>

#include <algorithm>

namespace tolvane {

namespace {

bool continues_a_name(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':';
}

}  // namespace

ModuleReferences::ModuleReferences(std::vector<std::string> modules) : found_(modules.size(), false) {
    for (auto& module : modules) {
        module += "::";
        longest_ = std::max(longest_, module.size());
        patterns_.push_back(std::move(module));
    }
}

// Finds the patterns that start in `text` after its first character. A
// match preceded by a character of a name or path is part of another path
// (`::my_crate::common_capnp::` for `crate::common_capnp`).
void ModuleReferences::search(std::string_view text) {
    for (size_t i = 0; i < patterns_.size(); ++i) {
        if (found_[i]) continue;
        const std::string& pattern = patterns_[i];
        for (size_t from = 1; from < text.size();) {
            const void* at = memmem(text.data() + from, text.size() - from, pattern.data(), pattern.size());
            if (at == nullptr) break;
            size_t position = static_cast<size_t>(static_cast<const char*>(at) - text.data());
            if (!continues_a_name(text[position - 1])) {
                found_[i] = true;
                break;
            }
            from = position + 1;
        }
    }
}

void ModuleReferences::feed(std::string_view piece) {
    if (patterns_.empty() || piece.empty()) return;
    // The paths that begin in the tail or at the piece's first character,
    // then those that begin later in the piece.
    std::string junction = tail_;
    junction.append(piece.substr(0, longest_));
    search(junction);
    search(piece);
    junction = tail_;
    junction.append(piece.substr(piece.size() > longest_ ? piece.size() - longest_ : 0));
    tail_ = junction.substr(junction.size() > longest_ ? junction.size() - longest_ : 0);
}

}  // namespace tolvane
