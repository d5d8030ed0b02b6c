#pragma once

#include <iosfwd>
#include <span>
#include <string>

namespace pellucine {

// Exit codes of pellucine-convert.
enum ExitCode : int {
    ExitOk = 0,
    ExitSomeFailed = 1, // the batch form's: at least one file was not converted
    ExitUsage = 2,
    ExitMalformed = 3,
    ExitUnsupported = 4,
    ExitTruncated = 5,
    ExitTooLarge = 6,
    ExitIo = 7,
};

// The command line without the program name, e.g. {"-out", "tiff", "-o", OUT, IN} or
// {"-out", "tiff", "-d", OUTDIR, IN...}. Writes the usage text to out (for -h and --help) or err, the
// version to out (for --version); for each file not converted writes exactly one line to err:
// "pellucine-convert: IN: reason". A batch on a terminal (errIsTerminal) also shows its progress there.
int run(std::span<const std::string> args, std::ostream& out, std::ostream& err, bool errIsTerminal = false);

} // namespace pellucine
