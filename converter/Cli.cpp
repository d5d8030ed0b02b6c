#include "Cli.h"

#include "ConvertError.h"
#include "InputFile.h"
#include "OutputFile.h"
#include "TgaImage.h"
#include "TiffWriter.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <optional>
#include <ostream>
#include <thread>

namespace pellucine {

namespace {

constexpr const char* kUsage =
    "usage: pellucine-convert -out tiff [-c METHOD] [-l LEVEL] [-j N] -o OUT IN\n"
    "Converts the TGA image IN into the TIFF file OUT.\n"
    "  -out tiff   output format; TIFF is the only one\n"
    "  -c METHOD   compression: none (the default), lzw, deflate, packbits or zstd\n"
    "  -l LEVEL    compression level: deflate 1-12 (default 6), zstd 1-22 (default 1)\n"
    "  -j N        threads to work on (default: one per core)\n"
    "  -o OUT      the TIFF file to write; an existing file is replaced only by a complete new one\n"
    "Exit status: 0 when OUT was written; 2 usage; 3 malformed input; 4 unsupported input;\n"
    "5 truncated input; 6 image too large; 7 file error.\n";

constexpr int kMaxThreads = 1024;

struct Request {
    std::string input;
    std::string output;
    TiffOptions tiff;
};

std::optional<int> wholeNumber(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Empty when the level suits the method.
std::string levelProblem(const std::string& method, Compression compression, int level) {
    const std::optional<LevelRange> range = levelRange(compression);
    if (!range)
        return "-c " + method + " has no levels";
    if (level < range->lowest || level > range->highest)
        return "-c " + method + " takes a level from " + std::to_string(range->lowest) + " to " +
               std::to_string(range->highest);
    return {};
}

struct Parsed {
    std::optional<Request> request;
    std::string problem; // empty with no request: help was asked for
};

Parsed parseArguments(std::span<const std::string> args) {
    Request request;
    request.tiff.threads = std::clamp(std::thread::hardware_concurrency(), 1u, unsigned{kMaxThreads});
    bool haveOutput = false;
    bool haveInput = false;
    std::string method = "none";
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help")
            return {};
        const bool takesValue = arg == "-out" || arg == "-o" || arg == "-c" || arg == "-l" || arg == "-j";
        if (takesValue && i + 1 == args.size())
            return {std::nullopt, arg + " needs a value"};
        if (arg == "-out") {
            if (args[++i] != "tiff")
                return {std::nullopt, "unsupported output format " + args[i]};
        } else if (arg == "-o") {
            request.output = args[++i];
            haveOutput = true;
        } else if (arg == "-c") {
            const auto compression = compressionFromName(args[++i]);
            if (!compression)
                return {std::nullopt, "unknown compression " + args[i]};
            request.tiff.compression = *compression;
            method = args[i];
        } else if (arg == "-l") {
            request.tiff.level = wholeNumber(args[++i]);
            if (!request.tiff.level)
                return {std::nullopt, "-l needs a whole number, not " + args[i]};
        } else if (arg == "-j") {
            const std::optional<int> threads = wholeNumber(args[++i]);
            if (!threads || *threads < 1 || *threads > kMaxThreads)
                return {std::nullopt,
                        "-j needs a number of threads from 1 to " + std::to_string(kMaxThreads)};
            request.tiff.threads = static_cast<unsigned>(*threads);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return {std::nullopt, "unknown option " + arg};
        } else if (haveInput) {
            return {std::nullopt, "more than one input file"};
        } else {
            request.input = arg;
            haveInput = true;
        }
    }
    if (request.tiff.level) {
        std::string problem = levelProblem(method, request.tiff.compression, *request.tiff.level);
        if (!problem.empty())
            return {std::nullopt, std::move(problem)};
    }
    if (!haveInput)
        return {std::nullopt, "no input file"};
    if (!haveOutput || request.output.empty())
        return {std::nullopt, "no output file (-o OUT)"};
    return {request, {}};
}

void convert(const Request& request) {
    InputFile input = InputFile::open(request.input);
    TgaImage image = TgaImage::parse(input);
    OutputFile output = OutputFile::create(request.output);
    writeTiff(image, output.fd(), request.tiff);
    output.commit();
}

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

int run(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    const Parsed parsed = parseArguments(args);
    if (!parsed.request) {
        if (parsed.problem.empty()) {
            out << kUsage;
            return ExitOk;
        }
        err << "pellucine-convert: " << parsed.problem << '\n' << kUsage;
        return ExitUsage;
    }
    const Request& request = *parsed.request;
    try {
        convert(request);
        return ExitOk;
    } catch (const ConvertError& error) {
        err << "pellucine-convert: " << request.input << ": " << error.what() << '\n';
        return exitCode(error.kind());
    } catch (const std::bad_alloc&) {
        err << "pellucine-convert: " << request.input << ": out of memory\n";
        return ExitTooLarge;
    }
}

} // namespace pellucine
