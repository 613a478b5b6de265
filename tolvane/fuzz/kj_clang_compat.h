// Included first in every file when clang builds the project (the fuzz
// build). The message library's headers of version 0.9 compare `const char*`
// with kj::StringPtr and, under C++20 rules, leave that to the rewritten
// (reversed) form of StringPtr's own operator==. Clang 16 and later do not
// rewrite an operator== whose class also declares operator!=, so those
// comparisons find no operator; these two restore what the library declares
// for compilers without rewritten comparisons.
#pragma once

#include <kj/string.h>

namespace kj {
inline bool operator==(const char* a, const StringPtr& b) { return b == StringPtr(a); }
inline bool operator!=(const char* a, const StringPtr& b) { return b != StringPtr(a); }
}  // namespace kj
