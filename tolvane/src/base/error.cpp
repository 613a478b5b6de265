/*
 * Turns the generator's error records into text and sorts operating-system errors into them:
 * kind_name and display format a record, convert_io_err maps an error code to a kind, quote
 * escapes text for messages, and panic throws the Panic exception rather than returning a record.
 */
#include "tolvane/error.h"

#include <cstdio>

namespace tolvane {

std::string_view kind_name(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Failed: return "Failed";
        case ErrorKind::Overloaded: return "Overloaded";
        case ErrorKind::Disconnected: return "Disconnected";
        case ErrorKind::Unimplemented: return "Unimplemented";
    }
    // Reached only for a value outside the four enumerators, such as an integer cast to ErrorKind;
    // it falls back to the name of Failed.
    return "Failed";
}

std::string Error::display() const {
    std::string out(kind_name(kind));
    if (!message.empty()) {
        out += ": ";
        out += message;
    }
    return out;
}

void panic(const std::string& message) { throw Panic(message); }

Error convert_io_err(const std::error_code& error) {
    ErrorKind kind = ErrorKind::Failed;
    // Comparing an error_code with an errc value matches by error condition, so system-category
    // codes from any call compare equal here.
    if (error == std::errc::timed_out) {
        kind = ErrorKind::Overloaded;
    } else if (error == std::errc::connection_refused || error == std::errc::connection_reset ||
               error == std::errc::connection_aborted || error == std::errc::not_connected ||
               error == std::errc::broken_pipe) {
        kind = ErrorKind::Disconnected;
    }
    return Error{kind, error.message()};
}

std::string quote(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace tolvane
