// The error record that every fallible operation of the generator returns.
#pragma once

#include <expected>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace tolvane {

// The four kinds the runtime knows. Malformed messages reported by the
// message reader arrive as one of these too (usually Failed).
enum class ErrorKind { Failed, Overloaded, Disconnected, Unimplemented };

std::string_view kind_name(ErrorKind kind);

struct Error {
    ErrorKind kind = ErrorKind::Failed;
    std::string message;

    static Error failed(std::string message) { return {ErrorKind::Failed, std::move(message)}; }
    static Error unimplemented(std::string message) {
        return {ErrorKind::Unimplemented, std::move(message)};
    }

    // "Failed: message", or just "Failed" when the message is empty.
    std::string display() const;

    bool operator==(const Error&) const = default;
};

// An operating-system error as an error record: a timeout is Overloaded, a
// lost connection or broken pipe Disconnected, the rest Failed.
Error convert_io_err(const std::error_code& error);

// The quoted form of a text for messages: "a\"b" with special characters escaped.
std::string quote(std::string_view text);

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected(Error::failed(std::move(message)));
}
inline std::unexpected<Error> unimplemented(std::string message) {
    return std::unexpected(Error::unimplemented(std::move(message)));
}

// A broken invariant: something a request from the schema compiler never
// produces (a node id missing from the node map, a brand whose binding count
// differs from the parameter count). It is not an error record: programs
// catch it at the top, print the message and exit with failure.
class Panic : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

[[noreturn]] void panic(const std::string& message);

}  // namespace tolvane

// Propagates the error of a Result-returning expression, else yields its value.
#define TRY(expr)                                                                   \
    ({                                                                              \
        auto&& tolvane_try_result_ = (expr);                                        \
        if (!tolvane_try_result_) return std::unexpected(std::move(tolvane_try_result_).error()); \
        std::move(tolvane_try_result_).value();                                     \
    })

// The same for Result<void>.
#define TRY_VOID(expr)                                                              \
    do {                                                                            \
        auto&& tolvane_try_result_ = (expr);                                        \
        if (!tolvane_try_result_) return std::unexpected(std::move(tolvane_try_result_).error()); \
    } while (0)
