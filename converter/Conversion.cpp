#include "Conversion.h"

#include "Cli.h"
#include "ConvertError.h"
#include "InputFile.h"
#include "OutputFile.h"
#include "StandardStreams.h"
#include "TgaImage.h"

#include <new>
#include <sys/stat.h>
#include <tuple>

namespace pellucine {

namespace {

int exitCode(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::Malformed:
        return ExitMalformed;
    case ErrorKind::Unsupported:
        return ExitUnsupported;
    case ErrorKind::Truncated:
        return ExitTruncated;
    case ErrorKind::TooLarge:
        return ExitTooLarge;
    case ErrorKind::Io:
        return ExitIo;
    }
    return ExitIo;
}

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

} // namespace

bool upToDate(const FileIdentity& input, const timespec& inputModified, const struct stat& output) {
    return S_ISREG(output.st_mode) && FileIdentity::of(output) != input &&
           newEnough(output.st_mtim, inputModified);
}

bool outputUpToDate(const std::string& input, const std::string& output) {
    struct stat in {};
    if (::stat(input.c_str(), &in) != 0 || !S_ISREG(in.st_mode))
        return false;
    std::optional<struct stat> existing;
    try {
        existing = OutputFile::followLinks(output).existing;
    } catch (const ConvertError&) {
        return false;
    }
    return existing && upToDate(FileIdentity::of(in), in.st_mtim, *existing);
}

namespace {

// What stopped `convert`, if anything.
template <typename Convert> std::optional<ConversionFailure> failureOf(const Convert& convert) {
    try {
        convert();
        return std::nullopt;
    } catch (const ConvertError& error) {
        return ConversionFailure{exitCode(error.kind()), error.what()};
    } catch (const std::bad_alloc&) {
        return ConversionFailure{ExitTooLarge, "out of memory"};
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
        writeTiff(image, out.fd(), options, buffers ? &buffers->write : nullptr);
        out.commit();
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
    writeTiff(image, file.fd(), options, nullptr);
    file.commit();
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
