#pragma once

#include "TiffWriter.h"

#include <ostream>
#include <string>
#include <vector>

namespace pellucine {

struct BatchRequest {
    std::vector<std::string> inputs; // TGA files and folders
    std::string outputFolder;        // empty: each result beside its input
    TiffOptions tiff;                // its thread count is ignored: each file is written on one thread
    unsigned threads = 1;            // files converted side by side, at most TemporaryFile's limit
    bool update = false;             // -u: an output no older than its input is left as it is
};

// Converts every file the request names (with `update`, those whose outputs are missing or older), in one
// process, whatever fails on the way, and reports through BatchReport. Returns the exit status: 0 when every
// file converted (or none was found), 1 otherwise.
int runBatch(const BatchRequest& request, std::ostream& err, bool errIsTerminal);

} // namespace pellucine
