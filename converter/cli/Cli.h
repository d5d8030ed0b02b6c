#pragma once

#include "contract/Outcomes.h"

#include <iosfwd>
#include <span>
#include <string>

namespace pellucine {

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
