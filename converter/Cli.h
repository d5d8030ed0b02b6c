#pragma once

#include <iosfwd>
#include <span>
#include <string>

namespace pellucine {

// Exit codes of pellucine-convert.
enum ExitCode : int {
    ExitOk = 0,
    ExitUsage = 2,
    ExitMalformed = 3,
    ExitUnsupported = 4,
    ExitTruncated = 5,
    ExitTooLarge = 6,
    ExitIo = 7,
};

// The command line without the program name, e.g. {"-out", "tiff", "-o", OUT, IN}.
// Writes the usage text to out (for -h and --help) or err, the version to out (for --version); on a failed
// conversion writes exactly one line to err: "pellucine-convert: IN: reason".
int run(std::span<const std::string> args, std::ostream& out, std::ostream& err);

} // namespace pellucine
