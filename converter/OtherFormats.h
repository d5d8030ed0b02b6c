#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pellucine {

// How many first bytes of a file otherFormatOf() looks at, at most.
constexpr std::size_t kSignatureBytes = 18;

// The format whose signature the first bytes of a file are, as a refusal names it ("a PNG image"), or
// nothing. A TGA has no signature of its own: only a file already refused as a TGA is to be asked about.
std::string_view otherFormatOf(std::span<const std::uint8_t> firstBytes);

} // namespace pellucine
