#include "run/Conversion.h"

#include "files/ConvertError.h"
#include "files/InputFile.h"
#include "files/OutputFile.h"
#include "files/StandardStreams.h"
#include "files/System.h"
#include "tga/TgaImage.h"
#include "tiff/TiffFileIo.h"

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

} // namespace

std::optional<ConversionFailure> convertFile(const std::string& input, const std::string& output,
                                             const TiffOptions& options, RunContext& run,
                                             ConversionBuffers* buffers, const PlannedConversion* planned) {
    return failureOf([&] {
        const bool inputKnown =
            planned && planned->input.file != FileIdentity{} && planned->input.folder != FileIdentity{};
        InputFile in = inputKnown && buffers ? InputFile::open(input, planned->input, buffers->inputFolder)
                                             : InputFile::open(input);
        TgaImage image = TgaImage::parse(in, {}, buffers ? &buffers->decode : nullptr);
        OutputFile out =
            OutputFile::create(output, input, in.identity(), run.written, planned && planned->outputNew);
        out.writeAndCommit(
            [&](int fd) { writeTiff(image, fd, options, buffers ? &buffers->write : nullptr); });
    });
}

namespace {

void writeImage(TgaImage& image, const std::string& inputPath, const FileIdentity& input,
                const std::string& output, const TiffOptions& options, RunContext& run, std::ostream& out) {
    if (output == "-") {
        const UnnamedFile tiff = UnnamedFile::create();
        writeTiff(image, tiff.fd(), options, nullptr);
        copyToStream(tiff, out);
        return;
    }
    OutputFile file = OutputFile::create(output, inputPath, input, run.written);
    file.writeAndCommit([&](int fd) { writeTiff(image, fd, options, nullptr); });
}

} // namespace

std::optional<ConversionFailure> convertStreams(const std::string& input, const std::string& output,
                                                const TiffOptions& options, RunContext& run,
                                                std::ostream& out) {
    return failureOf([&] {
        if (input != "-") {
            InputFile in = InputFile::open(input);
            TgaImage image = TgaImage::parse(in);
            return writeImage(image, input, in.identity(), output, options, run, out);
        }
        const UnnamedFile spooled = readStandardInput();
        const FileIdentity identity = spooled.identity();
        const MappedFile bytes(spooled);
        MemorySource source(bytes.bytes());
        TgaImage image = TgaImage::parse(source);
        writeImage(image, "standard input", identity, output, options, run, out);
    });
}

} // namespace pellucine
