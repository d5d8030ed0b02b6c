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
#include <set>
#include <thread>

namespace pellucine {

namespace {

constexpr const char* kVersion = "pellucine-convert " PELLUCINE_VERSION "\n";

constexpr const char* kUsage =
    "usage: pellucine-convert -out tiff [-c METHOD] [-l LEVEL] [-j N] -o OUT [--] IN\n"
    "       pellucine-convert --help | --version\n"
    "Converts the TGA image IN into the TIFF file OUT.\n"
    "  -out tiff   output format; TIFF is the only one\n"
    "  -c METHOD   compression: none (the default), lzw, deflate, packbits or zstd\n"
    "  -l LEVEL    compression level: deflate 1-12 (default 6), zstd 1-22 (default 1)\n"
    "  -j N        threads to work on (default: one per core)\n"
    "  -o OUT      the TIFF file to write; an existing file is replaced only by a complete new one\n"
    "  --          ends the options: IN may start with a dash\n"
    "Exit status: 0 when OUT was written; 2 usage; 3 malformed input; 4 unsupported input;\n"
    "5 truncated input; 6 image too large; 7 file error.\n";

constexpr int kMaxThreads = 1024;

struct Request {
    std::string input;
    std::string output;
    TiffOptions tiff;
};

enum class Action { Convert, Help, Version, Usage };

struct Parsed {
    Action action = Action::Convert;
    Request request;
    std::string problem; // for Usage
};

Parsed usageProblem(std::string problem) {
    return {Action::Usage, {}, std::move(problem)};
}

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

Parsed parseArguments(std::span<const std::string> args) {
    Request request;
    request.tiff.threads = std::clamp(std::thread::hardware_concurrency(), 1u, unsigned{kMaxThreads});
    bool haveFormat = false;
    bool haveOutput = false;
    bool haveInput = false;
    bool optionsEnded = false;
    std::string method = "none";
    std::set<std::string> optionsSeen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool option = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        if (option && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (option && (arg == "-h" || arg == "--help"))
            return {Action::Help, {}, {}};
        if (option && arg == "--version")
            return {Action::Version, {}, {}};
        const bool takesValue =
            option && (arg == "-out" || arg == "-o" || arg == "-c" || arg == "-l" || arg == "-j");
        if (takesValue && !optionsSeen.insert(arg).second)
            return usageProblem(arg + " given twice");
        if (takesValue && i + 1 == args.size())
            return usageProblem(arg + " needs a value");
        if (!option) {
            if (haveInput)
                return usageProblem("more than one input file");
            request.input = arg;
            haveInput = true;
        } else if (arg == "-out") {
            if (args[++i] != "tiff")
                return usageProblem("unsupported output format " + args[i]);
            haveFormat = true;
        } else if (arg == "-o") {
            request.output = args[++i];
            haveOutput = true;
        } else if (arg == "-c") {
            const auto compression = compressionFromName(args[++i]);
            if (!compression)
                return usageProblem("unknown compression " + args[i]);
            request.tiff.compression = *compression;
            method = args[i];
        } else if (arg == "-l") {
            request.tiff.level = wholeNumber(args[++i]);
            if (!request.tiff.level)
                return usageProblem("-l needs a whole number, not " + args[i]);
        } else if (arg == "-j") {
            const std::optional<int> threads = wholeNumber(args[++i]);
            if (!threads || *threads < 1 || *threads > kMaxThreads)
                return usageProblem("-j needs a number of threads from 1 to " + std::to_string(kMaxThreads));
            request.tiff.threads = static_cast<unsigned>(*threads);
        } else {
            return usageProblem("unknown option " + arg);
        }
    }
    if (request.tiff.level) {
        std::string problem = levelProblem(method, request.tiff.compression, *request.tiff.level);
        if (!problem.empty())
            return usageProblem(std::move(problem));
    }
    if (!haveInput)
        return usageProblem("no input file");
    if (!haveFormat)
        return usageProblem("no output format (-out tiff)");
    if (!haveOutput || request.output.empty())
        return usageProblem("no output file (-o OUT)");
    return {Action::Convert, request, {}};
}

void convert(const Request& request) {
    InputFile input = InputFile::open(request.input);
    TgaImage image = TgaImage::parse(input);
    OutputFile output = OutputFile::create(request.output, input.identity());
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
    switch (parsed.action) {
    case Action::Help:
        out << kUsage;
        return ExitOk;
    case Action::Version:
        out << kVersion;
        return ExitOk;
    case Action::Usage:
        err << "pellucine-convert: " << parsed.problem << '\n' << kUsage;
        return ExitUsage;
    case Action::Convert:
        break;
    }
    const Request& request = parsed.request;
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
