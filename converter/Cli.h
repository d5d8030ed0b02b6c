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

// Which of the standard streams are terminals.
struct Terminals {
    bool out = false; // a TIFF is not written to one
    bool err = false; // a batch shows its progress on one
};

// The command line without the program name, e.g. {"-o", OUT, IN} or {"-out", "tiff", "-d", OUTDIR,
// IN...}. Writes the usage text to out (for -h and --help), the version to out (for --version), and a TIFF
// to out for -o -; a usage error is one line on err and a pointer to --help. For each file not converted
// writes exactly one line to err: "pellucine-convert: IN: reason".
int run(std::span<const std::string> args, std::ostream& out, std::ostream& err, Terminals terminals = {});

} // namespace pellucine
