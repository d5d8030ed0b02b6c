#pragma once

#include <string>
#include <vector>

namespace pellucine {

// The inputs a list names (--from): one a line, with a line's ending \r dropped, or with `nulEnded` one a
// NUL-ended field; empty ones name nothing and are passed over. A list of "-" is standard input; any other
// must be a regular file.
struct InputList {
    std::vector<std::string> inputs;
    std::string problem; // why the list could not be read, or empty
};

InputList readInputList(const std::string& list, bool nulEnded);

} // namespace pellucine
