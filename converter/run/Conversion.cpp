#include "run/Conversion.h"

#include "files/ConvertError.h"
#include "files/InputFile.h"
#include "files/OutputFile.h"
#include "files/StandardStreams.h"
#include "files/System.h"
#include "tga/TgaImage.h"
#include "tiff/TiffHandle.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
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

// A TIFF as libtiff reads it from a descriptor that stays ours, with its messages kept quiet: a file that
// isn't one is converted again, not reported.
struct ReadState {
    const FileDescriptor& file;
    toff_t size;
    toff_t position = 0;
};

ReadState& readStateOf(thandle_t handle) {
    return *static_cast<ReadState*>(handle);
}

tmsize_t readAt(thandle_t handle, void* buffer, tmsize_t size) {
    ReadState& state = readStateOf(handle);
    const long n = pellucine::readAt(
        state.file, {static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(size)}, state.position);
    if (n > 0)
        state.position += static_cast<toff_t>(n);
    return n;
}

tmsize_t refuseWrite(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t seekTo(thandle_t handle, toff_t offset, int whence) {
    ReadState& state = readStateOf(handle);
    state.position = whence == SEEK_SET   ? offset
                     : whence == SEEK_CUR ? state.position + offset
                                          : state.size + offset;
    return state.position;
}

int closeNothing(thandle_t) {
    return 0;
}

toff_t sizeOf(thandle_t handle) {
    return readStateOf(handle).size;
}

int mapNothing(thandle_t, void**, toff_t*) {
    return 0;
}

void unmapNothing(thandle_t, void*, toff_t) {}

int quiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// A TIFF header, classic or BigTIFF, in either byte order.
bool startsAsTiff(const FileDescriptor& file) {
    std::uint8_t header[4];
    if (readAt(file, header, 0) != sizeof header)
        return false;
    const bool little = header[0] == 'I' && header[1] == 'I';
    const bool big = header[0] == 'M' && header[1] == 'M';
    const unsigned version = little ? header[2] | header[3] << 8 : big ? header[2] << 8 | header[3] : 0;
    return version == 42 || version == 43;
}

// Whether libtiff reads the file's first directory, which opening it for reading does.
bool firstDirectoryReads(const FileDescriptor& file, toff_t size) {
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        return false;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quiet, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t{64} << 20);
    ReadState state{file, size};
    const TiffHandle tiff(TIFFClientOpenExt("output", "rm", &state, readAt, refuseWrite, seekTo, closeNothing,
                                            sizeOf, mapNothing, unmapNothing, options.get()));
    return tiff != nullptr;
}

// Whether the regular file at `path` itself (not one a link leads to), found as `expected`, holds a TIFF
// whose first directory reads: a result cut short, or anything else left there, is not one.
bool holdsReadableTiff(const std::string& path, const FileStatus& expected) {
    const FileDescriptor file = openToRead(path, Links::NoFollow);
    if (!file)
        return false;
    const std::optional<FileStatus> status = statusOf(file);
    const bool same = status && status->kind == FileKind::Regular && status->identity == expected.identity;
    return same && startsAsTiff(file) && firstDirectoryReads(file, static_cast<toff_t>(status->size));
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
