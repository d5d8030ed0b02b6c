#include "cli/Cli.h"

#include "contract/Compression.h"
#include "contract/RowOptions.h"
#include "files/System.h"
#include "files/TemporaryFile.h"
#include "run/Batch.h"
#include "run/Conversion.h"
#include "run/MessageLines.h"
#include "run/RowMode.h"
#include "run/RunContext.h"
#include "tiff/TiffWriter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <ostream>
#include <set>
#include <thread>
#include <vector>

namespace pellucine {

namespace {

constexpr const char* kVersion = "pellucine-convert " PELLUCINE_VERSION "\n";

constexpr const char* kTryHelp = "Try 'pellucine-convert --help'.\n";

constexpr const char* kUsage =
    "Usage: pellucine-convert [OPTION]... -o OUT IN\n"
    "  or:  pellucine-convert [OPTION]... [-d OUTDIR] IN...\n"
    "  or:  pellucine-convert --rows [OPTION]...\n"
    "Convert the TGA image IN into the TIFF file OUT; an IN or OUT of - is standard input or output.\n"
    "Without -o, convert each IN and every file named *.tga (any case) in the folders IN: into\n"
    "OUTDIR, mirroring the folders, or beside each input without -d, named after it with .tiff.\n"
    "With --rows, convert the rows read from standard input (IN NUL OUT NUL [OPTION NUL]... NUL),\n"
    "writing a record for each to standard output.\n"
    "\n"
    "  -o, --output=OUT          the TIFF file to write; an existing file is replaced only by a\n"
    "                            complete new one\n"
    "  -d, --output-dir=OUTDIR   the folder the results go into, created as needed\n"
    "  -c, --compression=METHOD  none (the default), lzw, deflate, packbits or zstd\n"
    "  -l, --level=LEVEL         compression level: 1-12 for deflate (default 6), 1-22 for zstd\n"
    "                            (default 1)\n"
    "  -j, --jobs=N              threads (default: one per core; with -o no more than one per\n"
    "                            core, without -o at most 64)\n"
    "  -u, --update              convert only where the output is missing or older than its input\n"
    "  -p, --parents             with --rows: create the output's missing folders\n"
    "      --rows                read rows from standard input, write records to standard output\n"
    "  -out tiff                 the output format: tiff (or tif), the default and only one\n"
    "  --                        end the options: IN may start with a dash\n"
    "  -h, --help                show this help and exit\n"
    "      --version             show the version and exit\n"
    "\n"
    "Exit status with -o: 0 when OUT was written (or left up to date with -u); 2 usage; 3 malformed\n"
    "input; 4 unsupported input; 5 truncated input; 6 image too large; 7 file error. Without -o:\n"
    "0 when every file was converted (or up to date), or no .tga file was found; 1 when any\n"
    "failed; 2 usage. With --rows: 0 when every row converted (or was up to date); 1 when any\n"
    "failed; 2 usage, or input that ends in the middle of a row; 7 when standard output cannot be\n"
    "written.\n"
    "\n"
    "Full documentation: man pellucine-convert\n"
    "Report bugs to: " PELLUCINE_SUPPORT_EMAIL "\n";

constexpr int kMostWriterThreads = 1024;
// Each file in flight holds a temporary file, which the signal handler must be able to remove.
constexpr int kMostBatchThreads = TemporaryFile::kMostInFlight;

struct Request {
    std::vector<std::string> inputs;
    std::optional<std::string> output;       // -o: the single form
    std::optional<std::string> outputFolder; // -d
    TiffOptions tiff;
    std::optional<int> threads; // -j; 0 when not a number
    bool update = false;        // -u
    bool parents = false;       // -p
    bool rows = false;          // --rows: the row mode
};

bool isSingleForm(const Request& request) {
    return request.output.has_value();
}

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

// -j counts the writer's threads in the single form and the files in flight in a batch.
std::string threadsProblem(const Request& request) {
    const int most = isSingleForm(request) ? kMostWriterThreads : kMostBatchThreads;
    if (request.threads >= 1 && request.threads <= most)
        return {};
    return "-j needs a number of threads from 1 to " + std::to_string(most) +
           (isSingleForm(request) ? "" : " without -o");
}

enum class OptionId {
    Format,
    Output,
    OutputFolder,
    Compression,
    Level,
    Jobs,
    Update,
    Parents,
    Rows,
    Help,
    Version
};

// Each option by its short and long names, as GNU tools take them: a value follows as the next word, or
// after a long name and "=".
struct OptionName {
    OptionId id;
    std::string_view shortName; // empty when it has none
    std::string_view longName;  // empty when it has none
    bool takesValue;
};

// The words a program running the row mode gives are the contract's.
constexpr OptionName kOptionNames[] = {
    {OptionId::Format, "-out", "", true},
    {OptionId::Output, "-o", "--output", true},
    {OptionId::OutputFolder, "-d", "--output-dir", true},
    {OptionId::Compression, rows::kCompressionOption, "--compression", true},
    {OptionId::Level, rows::kLevelOption, "--level", true},
    {OptionId::Jobs, rows::kJobsOption, "--jobs", true},
    {OptionId::Update, rows::kUpdateOption, "--update", false},
    {OptionId::Parents, rows::kParentsOption, "--parents", false},
    {OptionId::Rows, "", rows::kRowsOption, false},
    {OptionId::Help, "-h", "--help", false},
    {OptionId::Version, "", "--version", false},
};

const OptionName* optionNamed(std::string_view name) {
    for (const OptionName& option : kOptionNames)
        if (name == option.shortName || name == option.longName)
            return &option;
    return nullptr;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// What the command line says before its parts are checked against each other.
struct Words {
    Request request;
    bool haveFormat = false;
    bool haveCompression = false;
};

// Takes one option's value into `words`; the problem, if any.
std::string takeValue(OptionId id, const std::string& name, const std::string& value, Words& words) {
    Request& request = words.request;
    switch (id) {
    case OptionId::Format:
        if (!sameIgnoringCase(value, "tiff") && !sameIgnoringCase(value, "tif"))
            return "unsupported output format " + value + " (tiff is the only one)";
        words.haveFormat = true;
        break;
    case OptionId::Output:
        request.output = value;
        break;
    case OptionId::OutputFolder:
        request.outputFolder = value;
        break;
    case OptionId::Compression:
        if (const std::optional<Compression> compression = compressionFromName(value)) {
            request.tiff.compression = *compression;
            words.haveCompression = true;
            break;
        }
        return "unknown compression " + value;
    case OptionId::Level:
        request.tiff.level = wholeNumber(value);
        if (!request.tiff.level)
            return name + " needs a whole number, not " + value;
        break;
    case OptionId::Jobs:
        request.threads = wholeNumber(value).value_or(0);
        break;
    case OptionId::Update:
        request.update = true;
        break;
    case OptionId::Parents:
        request.parents = true;
        break;
    case OptionId::Rows:
        request.rows = true;
        break;
    case OptionId::Help:
    case OptionId::Version:
        break;
    }
    return {};
}

// Each option at most once, in any order; the form is settled once all are read.
Parsed readArguments(std::span<const std::string> args, Words& words) {
    bool optionsEnded = false;
    std::set<OptionId> optionsSeen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            words.request.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        const OptionName* option = optionNamed(name);
        if (!option)
            return usageProblem("unknown option " + name);
        if (option->id == OptionId::Help)
            return {Action::Help, {}, {}};
        if (option->id == OptionId::Version)
            return {Action::Version, {}, {}};
        if (!optionsSeen.insert(option->id).second)
            return usageProblem(name + " given twice");
        std::string value;
        if (equals != std::string::npos) {
            if (!option->takesValue)
                return usageProblem(name + " takes no value");
            value = arg.substr(equals + 1);
        } else if (option->takesValue) {
            if (i + 1 == args.size())
                return usageProblem(name + " needs a value");
            value = args[++i];
        }
        if (std::string problem = takeValue(option->id, name, value, words); !problem.empty())
            return usageProblem(std::move(problem));
    }
    return {Action::Convert, {}, {}};
}

// Empty when the level, if any, suits the method.
std::string levelProblem(const TiffOptions& tiff) {
    if (!tiff.level)
        return {};
    return levelProblem(std::string(compressionName(tiff.compression)), tiff.compression, *tiff.level);
}

// The row mode takes its files from standard input; -out tiff may be left out.
Parsed parseRowMode(Words words) {
    const Request& request = words.request;
    if (!request.inputs.empty())
        return usageProblem("--rows takes no input file: the rows come on standard input");
    if (request.output || request.outputFolder)
        return usageProblem(std::string(request.output ? "-o" : "-d") + " cannot be used with --rows");
    return {Action::Convert, std::move(words.request), {}};
}

// Standard input and output hold one file each: the single form's.
std::string standardStreamProblem(const Request& request, bool outIsTerminal) {
    if (isSingleForm(request))
        return *request.output == "-" && outIsTerminal
                   ? "will not write a TIFF to a terminal: redirect standard output, or give -o OUT"
                   : std::string();
    if (std::find(request.inputs.begin(), request.inputs.end(), "-") != request.inputs.end())
        return "standard input (-) is converted only with -o OUT";
    if (request.outputFolder == "-")
        return "-d - names no folder: standard output holds one file, with -o - (./- is a folder named -)";
    return {};
}

// -o makes the single form: one input, no -d. Without -o, a batch; with --rows, the row mode.
Parsed parseArguments(std::span<const std::string> args, bool outIsTerminal) {
    Words words;
    if (Parsed early = readArguments(args, words); early.action != Action::Convert)
        return early;
    const Request& request = words.request;
    if (std::string problem = levelProblem(request.tiff); !problem.empty())
        return usageProblem(std::move(problem));
    if (request.threads) {
        std::string problem = threadsProblem(request);
        if (!problem.empty())
            return usageProblem(std::move(problem));
    }
    if (request.rows)
        return parseRowMode(std::move(words));
    if (request.parents)
        return usageProblem("-p is for --rows only");
    if (request.inputs.empty())
        return usageProblem("no input file");
    if (isSingleForm(request)) {
        if (request.outputFolder)
            return usageProblem("-o and -d cannot be used together");
        if (request.inputs.size() > 1)
            return usageProblem("more than one input file");
        if (request.output->empty())
            return usageProblem("no output file (-o OUT)");
    } else if (request.outputFolder && request.outputFolder->empty()) {
        return usageProblem("no output folder (-d OUTDIR)");
    }
    if (std::string problem = standardStreamProblem(request, outIsTerminal); !problem.empty())
        return usageProblem(std::move(problem));
    return {Action::Convert, std::move(words.request), {}};
}

unsigned coreCount() {
    return std::max(std::thread::hardware_concurrency(), 1u);
}

// One file's threads compress its strips: beyond one per core they would only hold strips in memory, two
// each (and the writer starts no more than the image has strips). A batch may keep more files in flight
// than there are cores, as its files also wait for the disk.
unsigned threadsFor(const Request& request) {
    if (isSingleForm(request))
        return std::min(static_cast<unsigned>(request.threads.value_or(kMostWriterThreads)), coreCount());
    if (request.threads)
        return static_cast<unsigned>(*request.threads);
    return std::min(coreCount(), static_cast<unsigned>(kMostBatchThreads));
}

bool isStandardStream(const std::string& path) {
    return path == "-";
}

// A standard stream has no time to compare: -u converts it.
int convertSingle(const Request& request, RunContext& run, std::ostream& out, std::ostream& err) {
    TiffOptions tiff = request.tiff;
    tiff.threads = threadsFor(request);
    const std::string& input = request.inputs.front();
    const std::string& output = *request.output;
    const bool streams = isStandardStream(input) || isStandardStream(output);
    if (request.update && !streams && outputUpToDate(input, output))
        return ExitOk;
    const std::optional<ConversionFailure> failure =
        streams ? convertStreams(input, output, tiff, run, out) : convertFile(input, output, tiff, run);
    if (!failure)
        return ExitOk;
    err << messageLine(isStandardStream(input) ? "standard input" : input, failure->reason);
    return exitStatusOf(failure->kind);
}

int convertBatch(const Request& request, RunContext& run, std::ostream& err, bool errIsTerminal) {
    BatchRequest batch{request.inputs, request.outputFolder.value_or(""), request.tiff, threadsFor(request),
                       request.update};
    return runBatch(batch, run, err, errIsTerminal);
}

// A row's own words: -c, -l, -u and -p, over the command line's. A row's -c comes with its own level, or
// the method's standard one.
RowOptionsRead readRowOptions(std::span<const std::string> args, const RowOptions& given) {
    Words words;
    const Parsed parsed = readArguments(args, words);
    if (parsed.action == Action::Usage)
        return {given, parsed.problem};
    const Request& request = words.request;
    if (parsed.action != Action::Convert || request.output || request.outputFolder || request.threads ||
        request.rows || !request.inputs.empty() || words.haveFormat)
        return {given, "a row takes only -c, -l, -u and -p"};
    RowOptions options = given;
    if (words.haveCompression)
        options.tiff = request.tiff;
    else if (request.tiff.level)
        options.tiff.level = request.tiff.level;
    if (std::string problem = levelProblem(options.tiff); !problem.empty())
        return {given, std::move(problem)};
    options.update = given.update || request.update;
    options.parents = given.parents || request.parents;
    return {options, {}};
}

int convertRows(const Request& request, RunContext& run, std::ostream& err) {
    RowRequest rows{{request.tiff, request.update, request.parents}, threadsFor(request), readRowOptions};
    return runRows(rows, run, standardInput(), standardOutput(), err);
}

} // namespace

int run(std::span<const std::string> args, std::ostream& out, std::ostream& err, Terminals terminals) {
    const Parsed parsed = parseArguments(args, terminals.out);
    switch (parsed.action) {
    case Action::Help:
        out << kUsage;
        return ExitOk;
    case Action::Version:
        out << kVersion;
        return ExitOk;
    case Action::Usage:
        err << messageLine(parsed.problem) << kTryHelp;
        return ExitUsage;
    case Action::Convert:
        break;
    }
    RunContext run;
    if (parsed.request.rows)
        return convertRows(parsed.request, run, err);
    if (isSingleForm(parsed.request))
        return convertSingle(parsed.request, run, out, err);
    return convertBatch(parsed.request, run, err, terminals.err);
}

} // namespace pellucine
