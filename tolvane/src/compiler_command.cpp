/*
 * Turns a std::error_code into an Error, sorting timeouts as Overloaded and refused, reset,
 * aborted, unconnected or broken connections as Disconnected.
 */
#include "tolvane/compiler_command.h"

namespace tolvane {

Error convert_io_err(const std::error_code& error) {
    // Any code not matched below stays Failed.
    ErrorKind kind = ErrorKind::Failed;
    if (error == std::errc::timed_out) {
        kind = ErrorKind::Overloaded;
    } else if (error == std::errc::connection_refused || error == std::errc::connection_reset ||
               error == std::errc::connection_aborted || error == std::errc::not_connected ||
               error == std::errc::broken_pipe) {
        kind = ErrorKind::Disconnected;
    }
    return Error{kind, error.message()};
}

}  // namespace tolvane
