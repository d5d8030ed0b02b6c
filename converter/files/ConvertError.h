#pragma once

#include "contract/Outcomes.h"

#include <stdexcept>
#include <string>

namespace pellucine {

// A conversion's failure, of a kind the contract names (contract/Outcomes.h), and its reason.
class ConvertError : public std::runtime_error {
public:
    ConvertError(ErrorKind kind, const std::string& message) : std::runtime_error(message), m_kind(kind) {}
    ErrorKind kind() const { return m_kind; }

private:
    ErrorKind m_kind;
};

} // namespace pellucine
