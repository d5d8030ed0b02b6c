#pragma once

#include "TiffWriter.h"

#include <optional>
#include <string>

namespace pellucine {

// Why one file was not converted: the single form's exit code and the reason it prints after the input's
// name.
struct ConversionFailure {
    int exitCode;
    std::string reason;
};

// Converts the TGA file `input` into the TIFF file `output` under the rules of OutputFile: `output` appears
// only complete, and nothing else is touched. The one conversion both forms of the command line run.
std::optional<ConversionFailure> convertFile(const std::string& input, const std::string& output,
                                             const TiffOptions& options);

} // namespace pellucine
