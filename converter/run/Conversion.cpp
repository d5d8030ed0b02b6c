#include "run/Conversion.h"

#include "files/ConvertError.h"
#include "files/InputFile.h"
#include "files/OutputFile.h"
#include "files/PathNames.h"
#include "files/StandardStreams.h"
#include "files/System.h"
#include "tga/TgaImage.h"
#include "tiff/TiffFileIo.h"

#include <functional>
#include <new>

namespace pellucine {

namespace {

// FAT keeps times to 2 seconds, rounded down, so an input edited just after its output was written can
// look older than it. A time without a sub-second part may come from such a file system; then only an
// output newer by more than that counts, as rsync's modify window does.
constexpr std::int64_t kCoarsestTimeStep = 2;

bool coarse(const FileTime& time) {
    return time.nanoseconds == 0;
}

bool newEnough(const FileTime& output, const FileTime& input) {
    if (coarse(output) || coarse(input))
        return FileTime{input.seconds + kCoarsestTimeStep, input.nanoseconds} < output;
    return !(output < input);
}

// Whether the regular file at `path` itself (not one a link leads to), found as `expected`, holds a TIFF
// whose first directory reads: a result cut short, or anything else left there, is not one.
bool holdsReadableTiff(const std::string& path, const FileStatus& expected) {
    const FileDescriptor file = openToRead(path, Links::NoFollow);
    if (!file)
        return false;
    const std::optional<FileStatus> status = statusOf(file);
    const bool same = status && status->kind == FileKind::Regular && status->identity == expected.identity;
    return same && readsAsTiff(file.get(), status->size);
}

} // namespace

bool upToDate(const FileIdentity& input, const FileTime& inputModified, const FileStatus& output) {
    return output.kind == FileKind::Regular && output.identity != input &&
           newEnough(output.modified, inputModified);
}

bool outputUpToDate(const FileIdentity& input, const FileTime& inputModified, const std::string& output) {
    const std::optional<FileStatus> status = statusOf(output, Links::NoFollow);
    return status && upToDate(input, inputModified, *status) && holdsReadableTiff(output, *status);
}

bool outputUpToDate(const std::string& input, const std::string& output) {
    const std::optional<FileStatus> in = statusOf(input, Links::Follow);
    if (!in || in->kind != FileKind::Regular)
        return false;
    return outputUpToDate(in->identity, in->modified, output);
}

namespace {

// What stopped `convert`, if anything.
template <typename Convert> std::optional<ConversionFailure> failureOf(const Convert& convert) {
    try {
        convert();
        return std::nullopt;
    } catch (const ConvertError& error) {
        return ConversionFailure{error.kind(), error.what()};
    } catch (const std::bad_alloc&) {
        return ConversionFailure{ErrorKind::TooLarge, "out of memory"};
    }
}

// Whether anything is at `path`: a file, a folder, or a link, wherever it leads.
bool nameTaken(const std::string& path) {
    return statusOf(path, Links::NoFollow).has_value();
}

// Whether the output is left as it is, as found before the input is read: up to date by the rule of -u
// (through what the plan found, when it found it up to date), or there at all for --if-exists skip.
std::optional<Done> leftAsItIs(const std::string& input, const std::string& output, const OutputRules& rules,
                               const PlannedConversion* planned) {
    if (rules.update &&
        (planned && planned->upToDate ? outputUpToDate(planned->input.file, planned->modified, output)
                                      : outputUpToDate(input, output)))
        return Done::UpToDate;
    if (rules.ifExists == IfExists::Skip && nameTaken(output))
        return Done::Skipped;
    return std::nullopt;
}

// The most numbers --if-exists rename tries: a folder holding that many copies of one name is a trap, not
// a history.
constexpr unsigned kMostNumbers = 9999;

// "a (2).tiff" beside "a.tiff": the number goes before the name's extension, as the result's name has it.
std::string numberedName(const std::string& path, unsigned number) {
    const std::string stem = tiffNameFor(path, "");
    return stem + " (" + std::to_string(number) + ")" + path.substr(stem.size());
}

using WriteTiff = std::function<void(int fd)>;

// Where an image goes once it has read as a TGA: what OutputFile needs of its input, and how its TIFF is
// written.
struct Placement {
    const std::string& inputPath;
    const FileIdentity& input;
    RunContext& run;
    WriteTiff write;

    // At `output` itself; without replacing a file there when `mustBeNew`.
    void writeAt(const std::string& output, bool mustBeNew) const {
        OutputFile file = OutputFile::create(output, inputPath, input, run.written, mustBeNew);
        file.writeAndCommit(write);
    }

    // At the first of OUT, "OUT (2)", "OUT (3)"... where nothing is, never replacing anything: a name taken
    // meanwhile, by the time the file is created or renamed into place, moves the result on to the next.
    std::string writeAtFreeName(const std::string& output) const {
        for (unsigned number = 1; number <= kMostNumbers; ++number) {
            const std::string name = number == 1 ? output : numberedName(output, number);
            if (nameTaken(name))
                continue;
            try {
                writeAt(name, true);
                return name;
            } catch (const ConvertError&) {
                if (!nameTaken(name))
                    throw; // refused for a reason of its own
            }
        }
        throw ConvertError(ErrorKind::Io,
                           "no free name for the output: " + numberedName(output, kMostNumbers) +
                               " and every name before it are taken");
    }

    // Writes the result by the rules; a file --if-exists skip finds made meanwhile is left as it is.
    ConversionResult place(const std::string& output, const OutputRules& rules, bool plannedNew) const {
        if (rules.folders)
            if (const std::optional<std::string> problem = rules.folders->ensure(folderOf(output)))
                throw ConvertError(ErrorKind::Io, *problem);
        switch (rules.ifExists) {
        case IfExists::Rename:
            return {std::nullopt, Done::Converted, writeAtFreeName(output)};
        case IfExists::Skip:
            try {
                writeAt(output, true);
            } catch (const ConvertError&) {
                if (!nameTaken(output))
                    throw;
                return {std::nullopt, Done::Skipped, output};
            }
            break;
        case IfExists::Replace:
            writeAt(output, plannedNew);
            break;
        }
        return {std::nullopt, Done::Converted, output};
    }
};

// The result, or the failure that stopped `convert` on the way to it.
template <typename Convert> ConversionResult resultOf(const std::string& output, const Convert& convert) {
    ConversionResult result;
    if (std::optional<ConversionFailure> failure = failureOf([&] { result = convert(); }))
        return {std::move(failure), Done::Converted, output};
    return result;
}

} // namespace

ConversionResult convertFile(const std::string& input, const std::string& output,
                             const ConversionOptions& options, const OutputRules& rules, RunContext& run,
                             ConversionBuffers* buffers, const PlannedConversion* planned) {
    if (const std::optional<Done> left = leftAsItIs(input, output, rules, planned))
        return {std::nullopt, *left, output};
    return resultOf(output, [&] {
        const bool inputKnown =
            planned && planned->input.file != FileIdentity{} && planned->input.folder != FileIdentity{};
        InputFile in = inputKnown && buffers ? InputFile::open(input, planned->input, buffers->inputFolder)
                                             : InputFile::open(input);
        TgaImage image = TgaImage::parse(in, {}, buffers ? &buffers->decode : nullptr, options.alpha);
        TiffWriterBuffers* write = buffers ? &buffers->write : nullptr;
        const Placement placement{input, in.identity(), run,
                                  [&](int fd) { writeTiff(image, fd, options.tiff, write); }};
        return placement.place(output, rules, planned && planned->outputNew);
    });
}

namespace {

ConversionResult writeImage(TgaImage& image, const std::string& inputPath, const FileIdentity& input,
                            const std::string& output, const ConversionOptions& options,
                            const OutputRules& rules, RunContext& run, std::ostream& out) {
    if (output == "-") {
        const UnnamedFile tiff = UnnamedFile::create();
        writeTiff(image, tiff.fd(), options.tiff, nullptr);
        copyToStream(tiff, out);
        return {std::nullopt, Done::Converted, output};
    }
    const Placement placement{inputPath, input, run,
                              [&](int fd) { writeTiff(image, fd, options.tiff, nullptr); }};
    return placement.place(output, rules, false);
}

} // namespace

ConversionResult convertStreams(const std::string& input, const std::string& output,
                                const ConversionOptions& options, const OutputRules& rules, RunContext& run,
                                std::ostream& out) {
    OutputRules fileRules = rules;
    fileRules.update = false;
    if (output != "-")
        if (const std::optional<Done> left = leftAsItIs(input, output, fileRules, nullptr))
            return {std::nullopt, *left, output};
    return resultOf(output, [&] {
        if (input != "-") {
            InputFile in = InputFile::open(input);
            TgaImage image = TgaImage::parse(in, {}, nullptr, options.alpha);
            return writeImage(image, input, in.identity(), output, options, fileRules, run, out);
        }
        const UnnamedFile spooled = readStandardInput();
        const FileIdentity identity = spooled.identity();
        const MappedFile bytes(spooled);
        MemorySource source(bytes.bytes());
        TgaImage image = TgaImage::parse(source, {}, nullptr, options.alpha);
        return writeImage(image, "standard input", identity, output, options, fileRules, run, out);
    });
}

} // namespace pellucine
