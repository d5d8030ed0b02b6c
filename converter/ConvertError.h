#pragma once

#include <stdexcept>
#include <string>

namespace pellucine {

// Why a conversion failed. The command-line front turns the kind into the exit code.
enum class ErrorKind {
    Malformed,   // the input contradicts the format
    Unsupported, // valid by the format, but a variant this converter does not handle
    Truncated,   // the input ends before the data its header announces
    TooLarge,    // the image exceeds a configured limit
    Io,          // a file could not be opened, read, created or written
};

class ConvertError : public std::runtime_error {
public:
    ConvertError(ErrorKind kind, const std::string& message) : std::runtime_error(message), m_kind(kind) {}
    ErrorKind kind() const { return m_kind; }

private:
    ErrorKind m_kind;
};

} // namespace pellucine
