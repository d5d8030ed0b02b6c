#pragma once

#include "files/WrittenOutputs.h"
#include "run/FailureLog.h"

namespace pellucine {

// What one run of the converter (one command line) shares among its conversions, made by the front and
// handed down: nothing of a run is kept by the process, so runs in one process (tests) stay apart.
struct RunContext {
    WrittenOutputs written;
    FailureList failures; // every input not converted, with its reason, for --log
};

} // namespace pellucine
