#pragma once

#include "run/Conversion.h"
#include "run/RunContext.h"

#include <functional>
#include <ostream>
#include <span>
#include <string>

namespace pellucine {

// What a row is converted with: the command line's options, or a row's own over them.
struct RowOptions {
    ConversionOptions conversion; // the TIFF's thread count is ignored: each row is written on one thread
    IfExists ifExists = IfExists::Replace;
    bool update = false;  // -u
    bool parents = false; // -p: the output's missing folders are created
};

// A row's own option words (RowProtocol.h) read over the command line's options: `problem` says why they
// can't be, in the words of a usage error, and is empty when they can.
struct RowOptionsRead {
    RowOptions options;
    std::string problem;
};
using RowOptionsReader = std::function<RowOptionsRead(std::span<const std::string> words, const RowOptions&)>;

struct RowRequest {
    RowOptions options;           // the command line's, for rows that give none of their own
    unsigned threads = 1;         // rows converted side by side, at most TemporaryFile's limit
    RowOptionsReader readOptions; // how a row's option words are read
};

// The row mode: reads rows from `in` as they come and converts them on up to `threads` threads, each under
// the single form's rules, writing the records of RowProtocol.h to `out` as they happen, and noting each
// row that fails in the run's list. A row its output's --if-exists skip leaves is up to date, with a reason
// that says it was skipped. Returns 0 when
// every row converted or was up to date, 1 when any did not, 2 when `in` ends in the middle of a row, 7
// when it cannot be read. When `out` cannot be written (the reader gone), removes every unfinished
// temporary file and exits the process with 7 at once.
int runRows(const RowRequest& request, RunContext& run, int in, int out, std::ostream& err);

} // namespace pellucine
