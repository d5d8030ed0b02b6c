#include "cli/CommandLine.h"

#include "contract/Compression.h"
#include "contract/RowOptions.h"
#include "files/TemporaryFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <set>

namespace pellucine {

namespace {

constexpr int kMostWriterThreads = 1024;
// Each file in flight holds a temporary file, which the signal handler must be able to remove.
constexpr int kMostBatchThreads = TemporaryFile::kMostInFlight;
// Pixels per inch beyond any scanner or printer: a mistyped number, not a resolution.
constexpr double kMostPixelsPerInch = 1'000'000;

Parsed usageProblem(std::string problem) {
    return {Action::Usage, {}, std::move(problem)};
}

std::optional<int> wholeNumber(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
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

// Empty when the level, if any, suits the method.
std::string levelProblem(const TiffOptions& tiff) {
    if (!tiff.level)
        return {};
    return levelProblem(std::string(compressionName(tiff.compression)), tiff.compression, *tiff.level);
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
    Resolution,
    Alpha,
    Srgb,
    Suffix,
    Extension,
    IfExists,
    Log,
    From,
    NulEnded,
    Verbose,
    Quiet,
    Help,
    Version
};

// Each option by its names, as GNU tools take them: a long name's value after "=" or as the next word; a
// short one's attached (-j4) or as the next word, and short options without values bundled (-uv).
struct OptionName {
    OptionId id;
    std::string_view shortName; // empty when it has none
    std::string_view longName;  // empty when it has none
    std::string_view alias;     // another long name, or empty
    bool takesValue;
};

// The words a program running the row mode gives are the contract's.
constexpr OptionName kOptionNames[] = {
    {OptionId::Format, "", "-out", "", true},
    {OptionId::Output, "-o", "--output", "", true},
    {OptionId::OutputFolder, "-d", "--output-dir", "", true},
    {OptionId::Compression, rows::kCompressionOption, "--compression", "", true},
    {OptionId::Level, rows::kLevelOption, "--level", "", true},
    {OptionId::Jobs, rows::kJobsOption, "--jobs", "", true},
    {OptionId::Update, rows::kUpdateOption, "--update", "", false},
    {OptionId::Parents, rows::kParentsOption, "--parents", "", false},
    {OptionId::Rows, "", rows::kRowsOption, "", false},
    {OptionId::Resolution, "", rows::kResolutionOption, "--dpi", true},
    {OptionId::Alpha, "", rows::kAlphaOption, "", true},
    {OptionId::Srgb, "", rows::kSrgbOption, "", false},
    {OptionId::Suffix, "", "--suffix", "", true},
    {OptionId::Extension, "", "--extension", "", true},
    {OptionId::IfExists, "", rows::kIfExistsOption, "", true},
    {OptionId::Log, "", "--log", "", true},
    {OptionId::From, "", "--from", "", true},
    {OptionId::NulEnded, "-0", "--null", "", false},
    {OptionId::Verbose, "-v", "--verbose", "", false},
    {OptionId::Quiet, "-q", "--quiet", "", false},
    {OptionId::Help, "-h", "--help", "", false},
    {OptionId::Version, "", "--version", "", false},
};

// The options a row may give for itself; the rest are the run's.
constexpr OptionId kRowOptions[] = {OptionId::Compression, OptionId::Level,      OptionId::Update,
                                    OptionId::Parents,     OptionId::Resolution, OptionId::Alpha,
                                    OptionId::Srgb,        OptionId::IfExists};

const OptionName* longOptionNamed(std::string_view name) {
    for (const OptionName& option : kOptionNames)
        if (name == option.longName || (!option.alias.empty() && name == option.alias))
            return &option;
    return nullptr;
}

const OptionName* shortOptionNamed(char letter) {
    for (const OptionName& option : kOptionNames)
        if (option.shortName.size() == 2 && option.shortName[1] == letter)
            return &option;
    return nullptr;
}

// What the command line says before its parts are checked against each other.
struct Words {
    Request request;
    std::set<OptionId> seen;
    std::optional<int> compressionLevel; // -c METHOD:pN
};

// "#rrggbb", in either letter case.
std::optional<std::array<std::uint8_t, 3>> colourFrom(std::string_view text) {
    if (text.size() != 7 || text[0] != '#')
        return std::nullopt;
    std::array<std::uint8_t, 3> colour{};
    for (std::size_t c = 0; c < colour.size(); ++c) {
        const std::string_view hex = text.substr(1 + 2 * c, 2);
        const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), colour[c], 16);
        if (error != std::errc() || end != hex.data() + hex.size())
            return std::nullopt;
    }
    return colour;
}

// keep, associated, remove, or flatten with its colour after ":".
std::string takeAlpha(std::string_view value, AlphaRequest& alpha) {
    const std::size_t colon = value.find(':');
    const std::optional<AlphaMode> mode = rows::valueOfWord(rows::alphaModeWords, value.substr(0, colon));
    if (!mode || (colon != std::string_view::npos && mode != AlphaMode::Flatten))
        return "unknown --alpha choice " + std::string(value) +
               " (keep, associated, remove, or flatten[:#rrggbb])";
    alpha.mode = *mode;
    if (colon == std::string_view::npos)
        return {};
    const std::optional<std::array<std::uint8_t, 3>> colour = colourFrom(value.substr(colon + 1));
    if (!colour)
        return "--alpha flatten takes a colour as #rrggbb, not " + std::string(value.substr(colon + 1));
    alpha.background = *colour;
    return {};
}

std::string takeResolution(const std::string& name, std::string_view value, TiffOptions& tiff) {
    double ppi = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), ppi);
    if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(ppi) || ppi <= 0 ||
        ppi > kMostPixelsPerInch)
        return name + " needs a number of pixels per inch above 0, up to 1000000, not " + std::string(value);
    tiff.resolution = ppi;
    return {};
}

// METHOD[:N][:pN]: the method, then its predictor and its level, as other converters spell them.
std::string takeCompression(std::string_view value, Words& words) {
    TiffOptions& tiff = words.request.conversion.tiff;
    const std::size_t colon = std::min(value.find(':'), value.size());
    const std::string method(value.substr(0, colon));
    const std::optional<Compression> compression = compressionFromName(method);
    if (!compression)
        return "unknown compression " + method;
    tiff.compression = *compression;
    const std::string whole(value);
    for (std::string_view rest = value.substr(colon); !rest.empty();) {
        rest.remove_prefix(1);
        const std::string_view part = rest.substr(0, std::min(rest.find(':'), rest.size()));
        rest.remove_prefix(part.size());
        const bool level = part.starts_with('p');
        const std::optional<int> number = wholeNumber(level ? part.substr(1) : part);
        if (!number)
            return "-c " + whole + ": after the method come :N, the predictor, and :pN, the level";
        if (level) {
            if (std::exchange(words.compressionLevel, number))
                return "-c " + whole + " gives the level twice";
            continue;
        }
        if (!takesPredictor(*compression))
            return "-c " + method + " takes no predictor";
        if (tiff.predictor != Predictor::Automatic)
            return "-c " + whole + " gives the predictor twice";
        if (*number != 1 && *number != 2)
            return "-c " + whole + ": the predictor is 1 (none) or 2 (horizontal differencing)";
        tiff.predictor = *number == 2 ? Predictor::Horizontal : Predictor::None;
    }
    return {};
}

// A suffix stays in the output's name: a separator would move the output into another folder.
std::string takeSuffix(const std::string& value, Request& request) {
    if (value.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
        return "--suffix may hold no slash, backslash or NUL: it is part of a name";
    request.suffix = value;
    return {};
}

std::string takeFlag(OptionId id, Request& request) {
    switch (id) {
    case OptionId::Update:
        request.update = true;
        break;
    case OptionId::Parents:
        request.parents = true;
        break;
    case OptionId::Rows:
        request.rows = true;
        break;
    case OptionId::Srgb:
        request.conversion.tiff.srgb = true;
        break;
    case OptionId::NulEnded:
        request.nulEnded = true;
        break;
    case OptionId::Verbose:
    case OptionId::Quiet:
        if (request.verbosity != Verbosity::Normal)
            return "-v and -q cannot be used together";
        request.verbosity = id == OptionId::Verbose ? Verbosity::Verbose : Verbosity::Quiet;
        break;
    default:
        break;
    }
    return {};
}

// Takes one option's value into `words`; the problem, if any.
std::string takeValue(OptionId id, const std::string& name, const std::string& value, Words& words) {
    Request& request = words.request;
    switch (id) {
    case OptionId::Format:
        if (!sameIgnoringCase(value, "tiff") && !sameIgnoringCase(value, "tif"))
            return "unsupported output format " + value + " (tiff is the only one)";
        return {};
    case OptionId::Output:
        request.output = value;
        return {};
    case OptionId::OutputFolder:
        request.outputFolder = value;
        return {};
    case OptionId::Compression:
        return takeCompression(value, words);
    case OptionId::Level:
        request.conversion.tiff.level = wholeNumber(value);
        return request.conversion.tiff.level ? std::string() : name + " needs a whole number, not " + value;
    case OptionId::Jobs:
        request.threads = wholeNumber(value).value_or(0);
        return {};
    case OptionId::Resolution:
        return takeResolution(name, value, request.conversion.tiff);
    case OptionId::Alpha:
        return takeAlpha(value, request.conversion.alpha);
    case OptionId::Suffix:
        return takeSuffix(value, request);
    case OptionId::Extension:
        if (!sameIgnoringCase(value, "tiff") && !sameIgnoringCase(value, "tif"))
            return "--extension is tiff or tif, not " + value;
        request.extension = value;
        return {};
    case OptionId::IfExists:
        if (const std::optional<IfExists> choice = rows::valueOfWord(rows::ifExistsWords, value)) {
            request.ifExists = *choice;
            return {};
        }
        return "unknown --if-exists choice " + value + " (replace, skip or rename)";
    case OptionId::Log:
    case OptionId::From:
        if (value.empty())
            return name + " needs a file";
        (id == OptionId::Log ? request.log : request.from) = value;
        return {};
    default:
        return takeFlag(id, request);
    }
}

// Reads the command line word by word.
class ArgumentReader {
public:
    ArgumentReader(std::span<const std::string> args, Words& words) : m_args(args), m_words(words) {}

    // Each option at most once, in any order; the form is settled once all are read.
    Parsed read() {
        for (m_at = 0; m_at < m_args.size(); ++m_at) {
            const std::string& arg = m_args[m_at];
            if (m_optionsEnded || arg.size() < 2 || arg[0] != '-') {
                m_words.request.inputs.push_back(arg);
                continue;
            }
            if (arg == "--") {
                m_optionsEnded = true;
                continue;
            }
            const Parsed parsed = arg.starts_with("--") || arg == "-out" ? readLong(arg) : readShort(arg);
            if (parsed.action != Action::Convert)
                return parsed;
        }
        return levelOfCompression();
    }

private:
    Parsed readLong(const std::string& arg) {
        const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        const OptionName* option = longOptionNamed(name);
        if (!option)
            return usageProblem("unknown option " + name);
        if (equals != std::string::npos && !option->takesValue)
            return usageProblem(name + " takes no value");
        return take(*option, name,
                    equals != std::string::npos ? std::optional(arg.substr(equals + 1)) : std::nullopt);
    }

    // A cluster of short options: flags, and at most one option with a value, last, its value the rest of
    // the word or the next one.
    Parsed readShort(const std::string& arg) {
        for (std::size_t at = 1; at < arg.size(); ++at) {
            const OptionName* option = shortOptionNamed(arg[at]);
            if (!option)
                return usageProblem("unknown option " +
                                    (at == 1 ? arg : "-" + arg.substr(at, 1) + " in " + arg));
            const std::string name(option->shortName);
            if (!option->takesValue) {
                if (Parsed parsed = take(*option, name, std::nullopt); parsed.action != Action::Convert)
                    return parsed;
                continue;
            }
            const std::string attached = arg.substr(at + 1);
            if (attached.starts_with('='))
                return usageProblem(name + " takes its value attached or as the next word (" + name +
                                    "VALUE or " + name + " VALUE), not after =");
            return take(*option, name, attached.empty() ? std::nullopt : std::optional(attached));
        }
        return {};
    }

    Parsed take(const OptionName& option, const std::string& name, std::optional<std::string> value) {
        if (option.id == OptionId::Help)
            return {Action::Help, {}, {}};
        if (option.id == OptionId::Version)
            return {Action::Version, {}, {}};
        if (!m_words.seen.insert(option.id).second)
            return usageProblem(name + " given twice");
        if (option.takesValue && !value) {
            if (m_at + 1 == m_args.size())
                return usageProblem(name + " needs a value");
            value = m_args[++m_at];
        }
        if (std::string problem = takeValue(option.id, name, value.value_or(""), m_words); !problem.empty())
            return usageProblem(std::move(problem));
        return {};
    }

    // -c METHOD:pN is the level as -l is: one of them.
    Parsed levelOfCompression() {
        if (!m_words.compressionLevel)
            return {};
        if (m_words.seen.contains(OptionId::Level))
            return usageProblem("-c METHOD:pN and -l both give a level");
        m_words.request.conversion.tiff.level = m_words.compressionLevel;
        return {};
    }

    std::span<const std::string> m_args;
    Words& m_words;
    std::size_t m_at = 0;
    bool m_optionsEnded = false;
};

// -j counts the writer's threads in the single form and the files in flight in a batch.
std::string threadsProblem(const Request& request) {
    if (!request.threads)
        return {};
    const int most = isSingleForm(request) ? kMostWriterThreads : kMostBatchThreads;
    if (request.threads >= 1 && request.threads <= most)
        return {};
    return "-j needs a number of threads from 1 to " + std::to_string(most) +
           (isSingleForm(request) ? "" : " without -o");
}

// -u refines replace: it leaves an output that is up to date and replaces every other.
std::string updateProblem(bool update, IfExists ifExists) {
    if (!update || ifExists == IfExists::Replace)
        return {};
    return "-u cannot be used with --if-exists " +
           std::string(rows::wordOfValue(rows::ifExistsWords, ifExists)) +
           ": -u replaces every output that is not up to date";
}

// The row mode takes its files, and their outputs' names, from standard input.
std::string rowModeProblem(const Words& words) {
    const Request& request = words.request;
    if (!request.inputs.empty())
        return "--rows takes no input file: the rows come on standard input";
    if (request.output || request.outputFolder)
        return std::string(request.output ? "-o" : "-d") + " cannot be used with --rows";
    if (request.from)
        return "--from cannot be used with --rows: the rows come on standard input";
    if (words.seen.contains(OptionId::Suffix) || words.seen.contains(OptionId::Extension))
        return "--suffix and --extension cannot be used with --rows: each row names its output";
    if (request.verbosity != Verbosity::Normal)
        return "-v and -q cannot be used with --rows: its records tell what became of each row";
    return {};
}

// Two operands, the second a TIFF's name, and nothing else naming outputs or inputs: IN OUT, as other
// converters take them.
void takeOperandsAsInAndOut(Words& words) {
    Request& request = words.request;
    const auto tiffName = [](std::string_view name) {
        const auto endsWith = [&](std::string_view ending) {
            return name.size() >= ending.size() &&
                   sameIgnoringCase(name.substr(name.size() - ending.size()), ending);
        };
        return endsWith(".tif") || endsWith(".tiff");
    };
    if (request.rows || request.output || request.outputFolder || request.from ||
        request.inputs.size() != 2 || !tiffName(request.inputs[1]))
        return;
    request.output = request.inputs[1];
    request.inputs.pop_back();
}

// Options that name a batch's outputs, with the single form's one output named.
std::string singleFormProblem(const Words& words) {
    const Request& request = words.request;
    if (request.outputFolder)
        return "-o and -d cannot be used together";
    if (words.seen.contains(OptionId::Suffix) || words.seen.contains(OptionId::Extension))
        return "--suffix and --extension name a batch's outputs: -o names its own";
    if (request.output->empty())
        return "no output file (-o OUT)";
    if (*request.output == "-" && request.log == "-")
        return "--log - and -o - cannot both use standard output";
    return {};
}

// The options against each other, before the inputs are all known.
std::string optionsProblem(const Words& words) {
    const Request& request = words.request;
    for (const std::string& problem : {levelProblem(request.conversion.tiff), threadsProblem(request),
                                       updateProblem(request.update, request.ifExists)})
        if (!problem.empty())
            return problem;
    if (request.rows)
        return rowModeProblem(words);
    if (request.parents)
        return "-p is for --rows only";
    if (isSingleForm(request))
        return singleFormProblem(words);
    if (request.outputFolder && request.outputFolder->empty())
        return "no output folder (-d OUTDIR)";
    return {};
}

} // namespace

Parsed parseArguments(std::span<const std::string> args, bool outIsTerminal) {
    Words words;
    if (Parsed early = ArgumentReader(args, words).read(); early.action != Action::Convert)
        return early;
    takeOperandsAsInAndOut(words);
    if (std::string problem = optionsProblem(words); !problem.empty())
        return usageProblem(std::move(problem));
    // Without --from every input is known: a problem with them is told before a list is read.
    if (!words.request.rows && !words.request.from)
        if (std::string problem = inputsProblem(words.request, outIsTerminal); !problem.empty())
            return usageProblem(std::move(problem));
    return {Action::Convert, std::move(words.request), {}};
}

// Standard input holds one file: the single form's input or the list of inputs. Standard output holds the
// single form's result.
std::string inputsProblem(const Request& request, bool outIsTerminal) {
    const bool standardInputIn =
        std::find(request.inputs.begin(), request.inputs.end(), "-") != request.inputs.end();
    // A list may name nothing: then a batch has nothing to do, as with a folder without a TGA.
    if (request.inputs.empty() && !(request.from && !isSingleForm(request)))
        return "no input file";
    if (request.from == "-" && standardInputIn)
        return "standard input holds the list (--from -), so no input can be - as well";
    if (!isSingleForm(request)) {
        if (standardInputIn)
            return "standard input (-) is converted only with -o OUT";
        if (request.outputFolder == "-")
            return "-d - names no folder: standard output holds one file, with -o - (./- is a folder named "
                   "-)";
        return {};
    }
    if (request.inputs.size() > 1)
        return "more than one input file";
    if (*request.output == "-" && outIsTerminal)
        return "will not write a TIFF to a terminal: redirect standard output, or give -o OUT";
    return {};
}

// A row's own words over the command line's options; a row's -c comes with its own level and predictor,
// or the method's defaults.
RowOptionsRead readRowOptions(std::span<const std::string> args, const RowOptions& given) {
    Words words;
    const Parsed parsed = ArgumentReader(args, words).read();
    if (parsed.action == Action::Usage)
        return {given, parsed.problem};
    const bool rowsOwn = std::all_of(words.seen.begin(), words.seen.end(), [](OptionId id) {
        return std::find(std::begin(kRowOptions), std::end(kRowOptions), id) != std::end(kRowOptions);
    });
    if (parsed.action != Action::Convert || !rowsOwn || !words.request.inputs.empty())
        return {given, "a row takes only -c, -l, -u, -p, --resolution, --alpha, --srgb and --if-exists"};
    const Request& request = words.request;
    const auto has = [&](OptionId id) { return words.seen.contains(id); };
    RowOptions options = given;
    TiffOptions& tiff = options.conversion.tiff;
    if (has(OptionId::Compression)) {
        tiff.compression = request.conversion.tiff.compression;
        tiff.predictor = request.conversion.tiff.predictor;
        tiff.level = request.conversion.tiff.level;
    } else if (has(OptionId::Level)) {
        tiff.level = request.conversion.tiff.level;
    }
    if (has(OptionId::Resolution))
        tiff.resolution = request.conversion.tiff.resolution;
    tiff.srgb = tiff.srgb || request.conversion.tiff.srgb;
    if (has(OptionId::Alpha))
        options.conversion.alpha = request.conversion.alpha;
    if (has(OptionId::IfExists))
        options.ifExists = request.ifExists;
    options.update = given.update || request.update;
    options.parents = given.parents || request.parents;
    for (const std::string& problem : {levelProblem(tiff), updateProblem(options.update, options.ifExists)})
        if (!problem.empty())
            return {given, problem};
    return {options, {}};
}

} // namespace pellucine
