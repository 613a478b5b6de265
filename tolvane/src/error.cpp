/*
 * Turns error kinds and errors into display text, and raises a panic by throwing `Panic`.
 */
#include "tolvane/error.h"

namespace tolvane {

std::string_view kind_name(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Failed: return "Failed";
        case ErrorKind::Overloaded: return "Overloaded";
        case ErrorKind::Disconnected: return "Disconnected";
        case ErrorKind::Unimplemented: return "Unimplemented";
    }
    // Reached only for a value outside the four named kinds.
    return "Failed";
}

std::string Error::display() const {
    std::string out(kind_name(kind));
    // An empty message gives just the kind, e.g. "Overloaded"; otherwise the result is
    // "Overloaded: message".
    if (!message.empty()) {
        out += ": ";
        out += message;
    }
    return out;
}

void panic(const std::string& message) { throw Panic(message); }

}  // namespace tolvane
