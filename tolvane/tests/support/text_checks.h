// Checks on generated text shared by the emitter tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::testing {

// Fails unless every snippet occurs in `text`, each after the one before it.
inline void expect_in_order(const std::string& text, const std::vector<std::string>& snippets) {
    size_t from = 0;
    for (const auto& snippet : snippets) {
        size_t at = text.find(snippet, from);
        if (at == std::string::npos) {
            ADD_FAILURE() << "missing, or out of order:\n" << snippet << "\nin:\n" << text;
            return;
        }
        from = at + snippet.size();
    }
}

}  // namespace tolvane::testing
