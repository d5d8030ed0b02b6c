/*
 * Parses the command line into one of four actions and dispatches to one of three conversion
 * forms. The forms are the single file (-o), the batch (inputs without -o) and the row mode
 * (--rows). readArguments only collects what each word says and rejects repeats and unknown
 * options. parseArguments then checks the words against each other and settles the form.
 * readRowOptions reuses readArguments for the options carried on each row of the row mode, laid
 * over the command line's. threadsFor turns -j into the thread count that each form actually uses.
 */
#include "Cli.h"

#include "Batch.h"
#include "Conversion.h"
#include "MessageLines.h"
#include "RowMode.h"
#include "TemporaryFile.h"
#include "TiffWriter.h"
#include "WrittenOutputs.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <ostream>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pellucine {

namespace {

// PELLUCINE_VERSION is a string literal, joined to the text around it at compile time.
constexpr const char* kVersion = "pellucine-convert " PELLUCINE_VERSION "\n";

constexpr const char* kUsage =
    "usage: pellucine-convert -out tiff [-u] [-c METHOD] [-l LEVEL] [-j N] -o OUT [--] IN\n"
    "       pellucine-convert -out tiff [-u] [-c METHOD] [-l LEVEL] [-j N] [-d OUTDIR] [--] IN...\n"
    "       pellucine-convert --rows [-u] [-p] [-c METHOD] [-l LEVEL] [-j N]\n"
    "       pellucine-convert --help | --version\n"
    "Converts the TGA image IN into the TIFF file OUT. Without -o, converts each IN and every\n"
    "file named *.tga (any case) in the folders IN: into OUTDIR, mirroring the folders, or beside\n"
    "each input without -d, named after it with .tiff.\n"
    "  -out tiff   output format; TIFF is the only one\n"
    "  -u          update: convert only where the output is missing or older than its input\n"
    "  -c METHOD   compression: none (the default), lzw, deflate, packbits or zstd\n"
    "  -l LEVEL    compression level: deflate 1-12 (default 6), zstd 1-22 (default 1)\n"
    "  -j N        threads to work on (default: one per core; with -o no more than one per core,\n"
    "              without -o at most 64)\n"
    "  -o OUT      the TIFF file to write; an existing file is replaced only by a complete new one\n"
    "  -d OUTDIR   the folder the results go into, created as needed\n"
    "  --rows      convert the rows read from standard input (IN NUL OUT NUL [OPTION NUL]... NUL),\n"
    "              writing a record for each to standard output; see the manual page\n"
    "  -p          with --rows: create the output's missing folders\n"
    "  --          ends the options: IN may start with a dash\n"
    "Exit status with -o: 0 when OUT was written (or left up to date with -u); 2 usage; 3 malformed\n"
    "input; 4 unsupported input; 5 truncated input; 6 image too large; 7 file error. Without -o:\n"
    "0 when every file was converted (or up to date), or no .tga file was found; 1 when any\n"
    "failed; 2 usage. With --rows: 0 when every row converted (or was up to date); 1 when any failed;\n"
    "2 usage, or input that ends in the middle of a row; 7 when standard output cannot be written.\n";

// The upper bound -j accepts in the single form; threadsFor still lowers it to the core count.
constexpr int kMostWriterThreads = 1024;
// Each file in flight holds a temporary file, which the signal handler must be able to remove.
constexpr int kMostBatchThreads = TemporaryFile::kMostInFlight;

struct Request {
    std::vector<std::string> inputs;
    std::optional<std::string> output;       // -o: the single form
    std::optional<std::string> outputFolder; // -d
    TiffOptions tiff;
    // std::optional<int> threads; // -j; 0 when not a number
    std::optional<int> threads; // -j; 0 when not a number
    bool update = false;        // -u
    bool parents = false;       // -p
    bool rows = false;          // --rows: the row mode
};

// -o alone decides the form, even when its value is empty; parseArguments reports that case
// separately.
bool isSingleForm(const Request& request) {
    return request.output.has_value();
}

enum class Action { Convert, Help, Version, Usage };

struct Parsed {
    Action action = Action::Convert;
    Request request;
    std::string problem; // for Usage
};

// The request is left empty, because run only reads the problem for Usage.
Parsed usageProblem(std::string problem) {
    return {Action::Usage, {}, std::move(problem)};
}

// Accepts only an optional minus sign and digits filling the whole text. "12x", " 12", "+12" and
// values beyond int all give nothing.
std::optional<int> wholeNumber(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Empty when the level suits the method.
std::string levelProblem(const std::string& method, Compression compression, int level) {
    // Methods without a level range, such as none, reject any -l.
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
    // The optional is compared with ints; callers only ask here once -j was given. A non-number
    // was stored as 0, so it fails the lower bound and gets the message.
    const int most = isSingleForm(request) ? kMostWriterThreads : kMostBatchThreads;
    if (request.threads >= 1 && request.threads <= most)
        return {};
    return "-j needs a number of threads from 1 to " + std::to_string(most) +
           (isSingleForm(request) ? "" : " without -o");
}

// What the command line says before its parts are checked against each other.
struct Words {
    Request request;
    bool haveFormat = false;
    bool haveCompression = false;
    std::string method = "none";
};

// Each option at most once, in any order; the form is settled once all are read.
Parsed readArguments(std::span<const std::string> args, Words& words) {
    Request& request = words.request;
    bool optionsEnded = false;
    std::set<std::string> optionsSeen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is an input, not an option, and after "--" every word is an input.
        const bool option = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        if (option && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (option && (arg == "-h" || arg == "--help"))
            return {Action::Help, {}, {}};
        if (option && arg == "--version")
            return {Action::Version, {}, {}};
        const bool takesValue = option && (arg == "-out" || arg == "-o" || arg == "-d" || arg == "-c" ||
                                           arg == "-l" || arg == "-j");
        const bool flag = option && (arg == "-u" || arg == "-p" || arg == "--rows");
        // Only known options are recorded, so an unknown one falls through to the final branch.
        if ((takesValue || flag) && !optionsSeen.insert(arg).second)
            return usageProblem(arg + " given twice");
        // Checked before any args[++i] below, so reading the value never runs past the end.
        if (takesValue && i + 1 == args.size())
            return usageProblem(arg + " needs a value");
        if (!option) {
            request.inputs.push_back(arg);
        } else if (arg == "-out") {
            if (args[++i] != "tiff")
                return usageProblem("unsupported output format " + args[i]);
            words.haveFormat = true;
        } else if (arg == "-o") {
            request.output = args[++i];
        } else if (arg == "-d") {
            request.outputFolder = args[++i];
        } else if (arg == "-c") {
            const auto compression = compressionFromName(args[++i]);
            if (!compression)
                return usageProblem("unknown compression " + args[i]);
            request.tiff.compression = *compression;
            words.haveCompression = true;
            // The name as typed is kept for messages about its level.
            words.method = args[i];
        } else if (arg == "-l") {
            request.tiff.level = wholeNumber(args[++i]);
            if (!request.tiff.level)
                return usageProblem("-l needs a whole number, not " + args[i]);
        } else if (arg == "-j") {
            // A non-number becomes 0 so that threadsProblem rejects it with the range message.
            request.threads = wholeNumber(args[++i]).value_or(0);
        } else if (arg == "-u") {
            request.update = true;
        } else if (arg == "-p") {
            request.parents = true;
        } else if (arg == "--rows") {
            request.rows = true;
        } else {
            return usageProblem("unknown option " + arg);
        }
    }
    // The request and flags are left in `words`; only the action matters here.
    return {Action::Convert, {}, {}};
}

// Empty when the level, if any, suits the method.
std::string levelProblem(const Words& words) {
    // With no -l, the method's standard level applies and needs no check.
    const TiffOptions& tiff = words.request.tiff;
    return tiff.level ? levelProblem(words.method, tiff.compression, *tiff.level) : std::string();
}

// The row mode takes its files from standard input; -out tiff may be left out.
Parsed parseRowMode(Words words) {
    const Request& request = words.request;
    if (!request.inputs.empty())
        return usageProblem("--rows takes no input file: the rows come on standard input");
    // When both -o and -d are given, -o is the one named.
    if (request.output || request.outputFolder)
        return usageProblem(std::string(request.output ? "-o" : "-d") + " cannot be used with --rows");
    return {Action::Convert, std::move(words.request), {}};
}

// -o makes the single form: one input, no -d. Without -o, a batch; with --rows, the row mode.
Parsed parseArguments(std::span<const std::string> args) {
    // The checks run in a fixed order. Level and -j problems are reported before form problems.
    // The row mode is settled before -p, the inputs and -out are checked, because it needs neither
    // inputs nor -out.
    Words words;
    if (Parsed early = readArguments(args, words); early.action != Action::Convert)
        return early;
    const Request& request = words.request;
    if (std::string problem = levelProblem(words); !problem.empty())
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
    if (!words.haveFormat)
        return usageProblem("no output format (-out tiff)");
    // -o with several inputs or with -d is refused here rather than silently choosing one.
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
    return {Action::Convert, std::move(words.request), {}};
}

unsigned coreCount() {
    return std::max(std::thread::hardware_concurrency(), 1u);
}

// One file's threads compress its strips: beyond one per core they would only hold strips in memory, two
// each (and the writer starts no more than the image has strips). A batch may keep more files in flight
// than there are cores, as its files also wait for the disk.
unsigned threadsFor(const Request& request) {
    // Without -j, the single form takes the bound of 1024 and then the core count. -j 8 on 4 cores
    // also gives 4.
    if (isSingleForm(request))
        return std::min(static_cast<unsigned>(request.threads.value_or(kMostWriterThreads)), coreCount());
    // Already checked to lie from 1 to kMostBatchThreads by parseArguments.
    if (request.threads)
        return static_cast<unsigned>(*request.threads);
    return std::min(coreCount(), static_cast<unsigned>(kMostBatchThreads));
}

// Returns ExitOk or the exit code that the failure carries, for example the one for truncated
// input.
int convertSingle(const Request& request, std::ostream& err) {
    TiffOptions tiff = request.tiff;
    tiff.threads = threadsFor(request);
    const std::string& input = request.inputs.front();
    // With -u, an output judged up to date is left untouched and counts as success.
    if (request.update && outputUpToDate(input, *request.output))
        return ExitOk;
    const std::optional<ConversionFailure> failure = convertFile(input, *request.output, tiff);
    if (!failure)
        return ExitOk;
    err << messageLine(input, failure->reason);
    return failure->exitCode;
}

int convertBatch(const Request& request, std::ostream& err, bool errIsTerminal) {
    // An empty folder tells runBatch to put each result beside its input.
    BatchRequest batch{request.inputs, request.outputFolder.value_or(""), request.tiff, threadsFor(request),
                       request.update};
    return runBatch(batch, err, errIsTerminal);
}

// A row's own words: -c, -l, -u and -p, over the command line's. A row's -c comes with its own level, or
// the method's standard one.
RowOptionsRead readRowOptions(std::span<const std::string> args, const RowOptions& given) {
    // A fresh Words, so nothing from the command line leaks into what the row itself says.
    Words words;
    const Parsed parsed = readArguments(args, words);
    if (parsed.action == Action::Usage)
        return {given, parsed.problem};
    const Request& request = words.request;
    // Any action other than Convert here is help or version given on a row, which is also refused.
    if (parsed.action != Action::Convert || request.output || request.outputFolder || request.threads ||
        request.rows || !request.inputs.empty() || words.haveFormat)
        return {given, "a row takes only -c, -l, -u and -p"};
    // Whenever a row is refused, the command line's options come back along with the problem.
    RowOptions options = given;
    // A row's -c replaces compression and level together. With no -l on the row, the level is
    // unset, so the method's standard one applies. Without -c, only a row's -l overrides.
    if (words.haveCompression)
        options.tiff = request.tiff;
    else if (request.tiff.level)
        options.tiff.level = request.tiff.level;
    const TiffOptions& tiff = options.tiff;
    // The level is checked against the compression it ends up with. If the command line gave
    // deflate and a row says -l 15, the row is refused because deflate takes 1 to 12.
    if (tiff.level)
        if (std::string problem =
                levelProblem(std::string(compressionName(tiff.compression)), tiff.compression, *tiff.level);
            !problem.empty())
            return {given, std::move(problem)};
    // Flags only add: a row can turn -u or -p on, never off.
    options.update = given.update || request.update;
    options.parents = given.parents || request.parents;
    return {options, {}};
}

int convertRows(const Request& request, std::ostream& err) {
    // Each row is parsed through readRowOptions as it is read.
    RowRequest rows{{request.tiff, request.update, request.parents}, threadsFor(request), readRowOptions};
    return runRows(rows, STDIN_FILENO, STDOUT_FILENO, err);
}

} // namespace

int run(std::span<const std::string> args, std::ostream& out, std::ostream& err, bool errIsTerminal) {
    // Clears whatever an earlier call in the same process recorded, so each run starts from
    // nothing.
    WrittenOutputs::ofThisProcess().clear();
    const Parsed parsed = parseArguments(args);
    switch (parsed.action) {
    case Action::Help:
        out << kUsage;
        return ExitOk;
    case Action::Version:
        out << kVersion;
        return ExitOk;
    case Action::Usage:
        // The usage text follows the problem line.
        err << messageLine(parsed.problem) << kUsage;
        return ExitUsage;
    case Action::Convert:
        break;
    }
    // The row mode is tested first because parseRowMode has already refused -o and -d with it.
    if (parsed.request.rows)
        return convertRows(parsed.request, err);
    if (isSingleForm(parsed.request))
        return convertSingle(parsed.request, err);
    return convertBatch(parsed.request, err, errIsTerminal);
}

} // namespace pellucine
