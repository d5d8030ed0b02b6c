#pragma once

#include "FileIdentity.h"
#include "TiffWriter.h"

#include <optional>
#include <string>
#include <sys/stat.h>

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

// The rule of -u: an output is left as it is when it is a regular file other than the input, last
// modified no earlier than the input (to the nanosecond where the file system keeps the times). Anything
// else, a missing output or one the rules refuse, is for convertFile() to deal with.
bool upToDate(const FileIdentity& input, const timespec& inputModified, const struct stat& output);
// The same for the files at these paths, looked at now, the output's links followed.
bool outputUpToDate(const std::string& input, const std::string& output);

} // namespace pellucine
