#include "Conversion.h"

#include "Cli.h"
#include "ConvertError.h"
#include "InputFile.h"
#include "OutputFile.h"
#include "TgaImage.h"

#include <new>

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

} // namespace

std::optional<ConversionFailure> convertFile(const std::string& input, const std::string& output,
                                             const TiffOptions& options, ConversionBuffers* buffers) {
    try {
        InputFile in = InputFile::open(input);
        TgaImage image = TgaImage::parse(in, {}, buffers ? &buffers->decode : nullptr);
        OutputFile out = OutputFile::create(output, in.identity());
        writeTiff(image, out.fd(), options, buffers ? &buffers->write : nullptr);
        out.commit();
        return std::nullopt;
    } catch (const ConvertError& error) {
        return ConversionFailure{exitCode(error.kind()), error.what()};
    } catch (const std::bad_alloc&) {
        return ConversionFailure{ExitTooLarge, "out of memory"};
    }
}

} // namespace pellucine
