#pragma once

#include "contract/Outcomes.h"
#include "contract/RowOptions.h"
#include "files/FileIdentity.h"
#include "files/InputFile.h"
#include "files/OutputFolders.h"
#include "files/System.h"
#include "run/RunContext.h"
#include "tga/AlphaPolicy.h"
#include "tga/TgaImage.h"
#include "tiff/TiffWriter.h"

#include <optional>
#include <ostream>
#include <string>

namespace pellucine {

// Why one file was not converted: its kind, which gives the single form's exit status and a row's outcome
// (contract/Outcomes.h), and the reason printed after the input's name.
struct ConversionFailure {
    ErrorKind kind;
    std::string reason;
};

// The memory a conversion decodes, holds and encodes in. A thread converting file after file keeps one and
// hands it to each conversion: each file then finds it ready, grown to the largest file before, where fresh
// memory would cost a page fault for every page it touches.
struct ConversionBuffers {
    TgaImage::Buffers decode;
    TiffWriterBuffers write;
    InputFolder inputFolder; // the last input's folder, for the next one planned in it
};

// How one file is converted: how its TIFF is written, and what becomes of its alpha.
struct ConversionOptions {
    TiffOptions tiff;
    AlphaRequest alpha;
};

using IfExists = rows::IfExists;

// What a file already at the output makes of a conversion, and where the output's folder comes from.
struct OutputRules {
    IfExists ifExists = IfExists::Replace;
    bool update = false;              // -u, with Replace only: an output up to date is left as it is
    OutputFolders* folders = nullptr; // creates the output's missing folders once the input reads as a TGA
};

// What a conversion did, when it did not fail.
enum class Done {
    Converted,
    UpToDate, // -u left the output as it was
    Skipped,  // --if-exists skip left the file there as it was
};

struct ConversionResult {
    std::optional<ConversionFailure> failure;
    Done done = Done::Converted; // when there is no failure
    std::string output;          // the file written or left: the output, or with Rename a free name beside it
};

// What a batch's plan found of one file, held to when the file is converted: the input must still be the
// file the plan found, read from the folder the plan found, and an output that was not there must not
// replace a file that appeared since.
struct PlannedConversion {
    PlannedInput input;
    FileTime modified{};    // of the input
    bool upToDate = false;  // the output was, by the rule of -u
    bool outputNew = false; // no file was at the output
};

// Converts the TGA file `input` into the TIFF file `output` under the rules of OutputFile and `rules`:
// `output` appears only complete, and nothing else is touched, nor any output `run` has written. The one
// conversion every form of the command line runs; without `buffers` it has its own. `planned` (needs
// `buffers`): what a batch's plan found.
ConversionResult convertFile(const std::string& input, const std::string& output,
                             const ConversionOptions& options, const OutputRules& rules, RunContext& run,
                             ConversionBuffers* buffers = nullptr,
                             const PlannedConversion* planned = nullptr);

// As convertFile, where `input` or `output` may be "-": standard input, or `out`. Standard input is read
// whole first, and a TIFF for `out` written whole and copied there only once complete: both are read or
// written out of order, and a failure so writes nothing to `out`. A stream has no time for -u to compare,
// and standard output holds no file to skip or rename beside.
ConversionResult convertStreams(const std::string& input, const std::string& output,
                                const ConversionOptions& options, const OutputRules& rules, RunContext& run,
                                std::ostream& out);

// The rule of -u, by times: an output may be left as it is when it is a regular file other than the
// input, last modified no earlier than the input (to the nanosecond where the file system keeps the times;
// where either time has no sub-second part, more than 2 seconds later, as a FAT file system's times are).
bool upToDate(const FileIdentity& input, const FileTime& inputModified, const FileStatus& output);
// The whole rule of -u for the output at this path, looked at now: upToDate() by the path itself, not
// a link, and a TIFF (classic or BigTIFF, either byte order) whose first directory libtiff reads, so that
// a result cut short or anything else left there is converted again. Anything else, a missing output or
// one the rules refuse, is for convertFile() to deal with.
bool outputUpToDate(const FileIdentity& input, const FileTime& inputModified, const std::string& output);
// The same, the input at its path looked at now.
bool outputUpToDate(const std::string& input, const std::string& output);

} // namespace pellucine
