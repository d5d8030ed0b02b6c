#pragma once

#include <string>
#include <string_view>

namespace pellucine {

// `name` with its letters in lower case: ASCII, and the rest of UTF-8 as the system folds it; bytes that
// are not UTF-8 stay as they are.
std::string foldedCase(std::string_view name);

} // namespace pellucine
