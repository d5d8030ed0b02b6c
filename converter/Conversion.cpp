#include "Conversion.h"

#include "ConvertError.h"
#include "InputFile.h"
#include "OutputFile.h"
#include "StandardStreams.h"
#include "TgaImage.h"

#include "TiffHandle.h"

#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace pellucine {

namespace {

bool earlier(const timespec& a, const timespec& b) {
    return std::tie(a.tv_sec, a.tv_nsec) < std::tie(b.tv_sec, b.tv_nsec);
}

// FAT keeps times to 2 seconds, rounded down, so an input edited just after its output was written can
// look older than it. A time without a sub-second part may come from such a file system; then only an
// output newer by more than that counts, as rsync's modify window does.
constexpr time_t kCoarsestTimeStep = 2;

bool coarse(const timespec& time) {
    return time.tv_nsec == 0;
}

bool newEnough(const timespec& output, const timespec& input) {
    if (coarse(output) || coarse(input))
        return earlier(timespec{input.tv_sec + kCoarsestTimeStep, input.tv_nsec}, output);
    return !earlier(output, input);
}

// A TIFF as libtiff reads it from a descriptor that stays ours, with its messages kept quiet: a file that
// isn't one is converted again, not reported.
struct ReadState {
    int fd;
    toff_t size;
    toff_t position = 0;
};

ReadState& readStateOf(thandle_t handle) {
    return *static_cast<ReadState*>(handle);
}

tmsize_t readAt(thandle_t handle, void* buffer, tmsize_t size) {
    ReadState& state = readStateOf(handle);
    const ssize_t n =
        ::pread(state.fd, buffer, static_cast<std::size_t>(size), static_cast<off_t>(state.position));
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
bool startsAsTiff(int fd) {
    unsigned char header[4];
    if (::pread(fd, header, sizeof header, 0) != sizeof header)
        return false;
    const bool little = header[0] == 'I' && header[1] == 'I';
    const bool big = header[0] == 'M' && header[1] == 'M';
    const unsigned version = little ? header[2] | header[3] << 8 : big ? header[2] << 8 | header[3] : 0;
    return version == 42 || version == 43;
}

// Whether libtiff reads the file's first directory, which opening it for reading does.
bool firstDirectoryReads(int fd, toff_t size) {
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        return false;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quiet, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t{64} << 20);
    ReadState state{fd, size};
    const TiffHandle tiff(TIFFClientOpenExt("output", "rm", &state, readAt, refuseWrite, seekTo, closeNothing,
                                            sizeOf, mapNothing, unmapNothing, options.get()));
    return tiff != nullptr;
}

// Whether the regular file at `path` itself (not one a link leads to), found as `expected`, holds a TIFF
// whose first directory reads: a result cut short, or anything else left there, is not one.
bool holdsReadableTiff(const std::string& path, const struct stat& expected) {
    // O_NONBLOCK: a FIFO put there meanwhile must not hold the run up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool same =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && FileIdentity::of(st) == FileIdentity::of(expected);
    const bool readable =
        same && startsAsTiff(fd) && firstDirectoryReads(fd, static_cast<toff_t>(st.st_size));
    ::close(fd);
    return readable;
}

} // namespace

bool upToDate(const FileIdentity& input, const timespec& inputModified, const struct stat& output) {
    return S_ISREG(output.st_mode) && FileIdentity::of(output) != input &&
           newEnough(output.st_mtim, inputModified);
}

bool outputUpToDate(const FileIdentity& input, const timespec& inputModified, const std::string& output) {
    struct stat st {};
    return ::lstat(output.c_str(), &st) == 0 && upToDate(input, inputModified, st) &&
           holdsReadableTiff(output, st);
}

bool outputUpToDate(const std::string& input, const std::string& output) {
    struct stat in {};
    if (::stat(input.c_str(), &in) != 0 || !S_ISREG(in.st_mode))
        return false;
    return outputUpToDate(FileIdentity::of(in), in.st_mtim, output);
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
                                             const TiffOptions& options, ConversionBuffers* buffers,
                                             const PlannedConversion* planned) {
    return failureOf([&] {
        const bool inputKnown =
            planned && planned->input.file != FileIdentity{} && planned->input.folder != FileIdentity{};
        InputFile in = inputKnown && buffers ? InputFile::open(input, planned->input, buffers->inputFolder)
                                             : InputFile::open(input);
        TgaImage image = TgaImage::parse(in, {}, buffers ? &buffers->decode : nullptr);
        OutputFile out = OutputFile::create(output, input, in.identity(), planned && planned->outputNew);
        out.writeAndCommit(
            [&](int fd) { writeTiff(image, fd, options, buffers ? &buffers->write : nullptr); });
    });
}

namespace {

void writeImage(TgaImage& image, const std::string& inputPath, const FileIdentity& input,
                const std::string& output, const TiffOptions& options, std::ostream& out) {
    if (output == "-") {
        const UnnamedFile tiff = UnnamedFile::create();
        writeTiff(image, tiff.fd(), options, nullptr);
        copyToStream(tiff, out);
        return;
    }
    OutputFile file = OutputFile::create(output, inputPath, input);
    file.writeAndCommit([&](int fd) { writeTiff(image, fd, options, nullptr); });
}

} // namespace

std::optional<ConversionFailure> convertStreams(const std::string& input, const std::string& output,
                                                const TiffOptions& options, std::ostream& out) {
    return failureOf([&] {
        if (input != "-") {
            InputFile in = InputFile::open(input);
            TgaImage image = TgaImage::parse(in);
            return writeImage(image, input, in.identity(), output, options, out);
        }
        const UnnamedFile spooled = readStandardInput();
        struct stat st {};
        ::fstat(spooled.fd(), &st);
        const MappedFile bytes(spooled);
        MemorySource source(bytes.bytes());
        TgaImage image = TgaImage::parse(source);
        writeImage(image, "standard input", FileIdentity::of(st), output, options, out);
    });
}

} // namespace pellucine
