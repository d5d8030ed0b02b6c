// The command-line front, in this process: arguments, exit codes, help and version.

#include "cli/Cli.h"
#include "TestSupport.h"
#include "TgaBuilder.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

namespace pellucine::test {
namespace {

// One command line the converter must refuse. `args` is passed as they stand. `problem` is the
// text expected between the "pellucine-convert: " prefix and the line that points to the help.
// `terminals` says which standard streams the run treats as terminals; it is value-initialised,
// and only TiffToATerminal sets a member (`.out`).
struct UsageCase {
    std::string name;
    std::vector<std::string> args;
    std::string problem;
    Terminals terminals{};
};

// Google Test prints a parameter through this operator in failure messages, so a failing case
// shows its name instead of a dump of the struct.
std::ostream& operator<<(std::ostream& os, const UsageCase& c) {
    return os << c.name;
}

class Usage : public testing::TestWithParam<UsageCase> {};

// Every usage error must end with ExitUsage and leave standard output empty. Standard error must
// hold exactly two lines. For the "Nothing" case, err must be "pellucine-convert: no input
// file\nTry 'pellucine-convert --help'.\n".
TEST_P(Usage, NamesTheProblemAndPointsToTheHelp) {
    const CliResult result = runConverter(GetParam().args, GetParam().terminals);
    EXPECT_EQ(result.exitCode, ExitUsage);
    EXPECT_EQ(result.out, "");
    // The comparison is exact, so any further warning or a missing final newline also fails the
    // case.
    EXPECT_EQ(result.err, "pellucine-convert: " + GetParam().problem + "\nTry 'pellucine-convert --help'.\n");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(BadCommandLines, Usage, testing::Values(
    UsageCase{"Nothing", {}, "no input file"},
    UsageCase{"EmptyOutput", {"-out", "tiff", "-o", "", "in.tga"}, "no output file (-o OUT)"},
    UsageCase{"OutputWithoutValue", {"in.tga", "-o"}, "-o needs a value"},
    UsageCase{"TwoOutputs", {"-out", "tiff", "-o", "a.tiff", "-o", "b.tiff", "in.tga"}, "-o given twice"},
    UsageCase{"TwoFormats", {"-out", "tiff", "-out", "tiff", "-o", "out.tiff", "in.tga"}, "-out given twice"},
    UsageCase{"UpdateTwice", {"-out", "tiff", "-u", "-o", "out.tiff", "-u", "in.tga"}, "-u given twice"},
    UsageCase{"UnknownOption", {"-k", "-o", "out.tiff", "in.tga"}, "unknown option -k"},
    UsageCase{"InputLikeAnOption", {"-out", "tiff", "-o", "out.tiff", "-x.tga"}, "unknown option -x.tga"},
    UsageCase{"OptionAfterDoubleDashIsAnInput", {"-out", "tiff", "-o", "out.tiff", "--", "in.tga", "-x.tga"},
              "more than one input file"},
    UsageCase{"OtherFormat", {"-out", "png", "-o", "out.png", "in.tga"}, "unsupported output format png (tiff is the only one)"},
    UsageCase{"UnknownCompression", {"-c", "jpeg", "-o", "out.tiff", "in.tga"}, "unknown compression jpeg"},
    UsageCase{"TwoInputs", {"-out", "tiff", "-o", "out.tiff", "a.tga", "b.tga"}, "more than one input file"},
    UsageCase{"LevelNotANumber", {"-c", "deflate", "-l", "9x", "-o", "out.tiff", "in.tga"}, "-l needs a whole number, not 9x"},
    UsageCase{"LevelBelowDeflates", {"-c", "deflate", "-l", "0", "-o", "out.tiff", "in.tga"}, "-c deflate takes a level from 1 to 12"},
    UsageCase{"LevelAboveDeflates", {"-l", "13", "-c", "deflate", "-o", "out.tiff", "in.tga"}, "-c deflate takes a level from 1 to 12"},
    UsageCase{"LevelAboveZstds", {"-c", "zstd", "-l", "23", "-o", "out.tiff", "in.tga"}, "-c zstd takes a level from 1 to 22"},
    UsageCase{"LevelForLzw", {"-c", "lzw", "-l", "5", "-o", "out.tiff", "in.tga"}, "-c lzw has no levels"},
    UsageCase{"LevelWithoutCompression", {"-l", "5", "-o", "out.tiff", "in.tga"}, "-c none has no levels"},
    UsageCase{"NoThreads", {"-j", "0", "-o", "out.tiff", "in.tga"}, "-j needs a number of threads from 1 to 1024"},
    UsageCase{"NegativeThreads", {"-j", "-2", "-o", "out.tiff", "in.tga"}, "-j needs a number of threads from 1 to 1024"},
    UsageCase{"TooManyThreads", {"-j", "1025", "-o", "out.tiff", "in.tga"}, "-j needs a number of threads from 1 to 1024"},
    UsageCase{"ThreadsNotANumber", {"-j", " 2", "-o", "out.tiff", "in.tga"}, "-j needs a number of threads from 1 to 1024"},
    UsageCase{"OutputFileAndFolder", {"-out", "tiff", "-o", "x.tiff", "-d", "out", "in.tga"}, "-o and -d cannot be used together"},
    UsageCase{"FolderWithoutInputs", {"-out", "tiff", "-d", "out"}, "no input file"},
    UsageCase{"FolderWithoutValue", {"-out", "tiff", "in.tga", "-d"}, "-d needs a value"},
    UsageCase{"EmptyFolder", {"-out", "tiff", "-d", "", "in.tga"}, "no output folder (-d OUTDIR)"},
    UsageCase{"TwoFolders", {"-out", "tiff", "-d", "a", "-d", "b", "in.tga"}, "-d given twice"},
    UsageCase{"BatchWithNoThreads", {"-out", "tiff", "-j", "0", "a.tga", "b.tga"}, "-j needs a number of threads from 1 to 64 without -o"},
    UsageCase{"RowsWithAnInput", {"--rows", "in.tga"}, "--rows takes no input file: the rows come on standard input"},
    UsageCase{"RowsWithAnOutput", {"--rows", "-o", "x.tiff"}, "-o cannot be used with --rows"},
    UsageCase{"RowsWithTooManyThreads", {"--rows", "-j", "65"}, "-j needs a number of threads from 1 to 64 without -o"},
    UsageCase{"FoldersCreatedWithoutRows", {"-out", "tiff", "-p", "-o", "x.tiff", "in.tga"}, "-p is for --rows only"},
    UsageCase{"LongOutputWithoutValue", {"in.tga", "--output"}, "--output needs a value"},
    UsageCase{"LongAndShortOutput", {"-o", "a.tiff", "--output=b.tiff", "in.tga"}, "--output given twice"},
    UsageCase{"LongFlagWithValue", {"--update=yes", "-o", "a.tiff", "in.tga"}, "--update takes no value"},
    UsageCase{"UnknownLongOption", {"--outputs=a.tiff", "in.tga"}, "unknown option --outputs"},
    UsageCase{"ShortOptionWithEquals", {"-o=a.tiff", "in.tga"}, "-o takes its value attached or as the next word (-oVALUE or -o VALUE), not after ="},
    UsageCase{"LongLevelNotANumber", {"-c", "zstd", "--level=high", "-o", "a.tiff", "in.tga"}, "--level needs a whole number, not high"},
    UsageCase{"LongJobsZero", {"--jobs", "0", "-o", "a.tiff", "in.tga"}, "-j needs a number of threads from 1 to 1024"},
    UsageCase{"UnknownCompressionAnyCase", {"--compression=JPEG", "-o", "a.tiff", "in.tga"}, "unknown compression JPEG"},
    UsageCase{"TiffToATerminal", {"-o", "-", "in.tga"}, "will not write a TIFF to a terminal: redirect standard output, or give -o OUT", {.out = true}},
    UsageCase{"StandardInputInABatch", {"-d", "out", "-"}, "standard input (-) is converted only with -o OUT"},
    UsageCase{"FolderOnStandardOutput", {"-d", "-", "in.tga"}, "-d - names no folder: standard output holds one file, with -o - (./- is a folder named -)"},
    UsageCase{"BatchThreadsBeyondItsTemporaryFiles", {"-out", "tiff", "-j", "65", "-d", "out", "in.tga"},
              "-j needs a number of threads from 1 to 64 without -o"},
    UsageCase{"UnknownInABundle", {"-uz", "in.tga"}, "unknown option -z in -uz"},
    UsageCase{"BundledTwice", {"-uvu", "in.tga"}, "-u given twice"},
    UsageCase{"VerboseAndQuiet", {"-vq", "in.tga"}, "-v and -q cannot be used together"},
    UsageCase{"ResolutionAsDpiTwice", {"--resolution=300", "--dpi", "300", "in.tga"}, "--dpi given twice"},
    UsageCase{"NoResolution", {"--dpi", "0", "in.tga"}, "--dpi needs a number of pixels per inch above 0, up to 1000000, not 0"},
    UsageCase{"UnknownAlpha", {"--alpha", "straight", "in.tga"}, "unknown --alpha choice straight (keep, associated, remove, or flatten[:#rrggbb])"},
    UsageCase{"ColourForKeep", {"--alpha", "keep:#ffffff", "in.tga"}, "unknown --alpha choice keep:#ffffff (keep, associated, remove, or flatten[:#rrggbb])"},
    UsageCase{"FlattenOntoAName", {"--alpha=flatten:white", "in.tga"}, "--alpha flatten takes a colour as #rrggbb, not white"},
    UsageCase{"SuffixWithASlash", {"--suffix", "_print/x", "in.tga"}, "--suffix may hold no slash, backslash or NUL: it is part of a name"},
    UsageCase{"SuffixWithABackslash", {"--suffix", "a\\b", "in.tga"}, "--suffix may hold no slash, backslash or NUL: it is part of a name"},
    UsageCase{"OtherExtension", {"--extension", "png", "in.tga"}, "--extension is tiff or tif, not png"},
    UsageCase{"SuffixOfTheSingleForm", {"--suffix", "_x", "-o", "a.tiff", "in.tga"}, "--suffix and --extension name a batch's outputs: -o names its own"},
    UsageCase{"ExtensionOfTwoOperands", {"--extension", "tif", "in.tga", "a.tif"}, "--suffix and --extension name a batch's outputs: -o names its own"},
    UsageCase{"UnknownIfExists", {"--if-exists", "keep", "in.tga"}, "unknown --if-exists choice keep (replace, skip or rename)"},
    UsageCase{"UpdateWithSkip", {"-u", "--if-exists", "skip", "in.tga"}, "-u cannot be used with --if-exists skip: -u replaces every output that is not up to date"},
    UsageCase{"UpdateWithRename", {"--if-exists=rename", "-u", "in.tga"}, "-u cannot be used with --if-exists rename: -u replaces every output that is not up to date"},
    UsageCase{"ZipPredictorOutOfRange", {"-c", "zip:3", "in.tga"}, "-c zip:3: the predictor is 1 (none) or 2 (horizontal differencing)"},
    UsageCase{"PackBitsPredictor", {"-c", "packbits:2", "in.tga"}, "-c packbits takes no predictor"},
    UsageCase{"PredictorTwice", {"-c", "lzw:2:1", "in.tga"}, "-c lzw:2:1 gives the predictor twice"},
    UsageCase{"LevelAfterTheMethodAndL", {"-c", "zstd:p9", "-l", "3", "in.tga"}, "-c METHOD:pN and -l both give a level"},
    UsageCase{"LevelOfLzwAfterTheMethod", {"-c", "lzw:p9", "in.tga"}, "-c lzw has no levels"},
    UsageCase{"NotAPartOfTheMethod", {"-c", "zip:fast", "in.tga"}, "-c zip:fast: after the method come :N, the predictor, and :pN, the level"},
    UsageCase{"ListWithRows", {"--rows", "--from", "list"}, "--from cannot be used with --rows: the rows come on standard input"},
    UsageCase{"SuffixWithRows", {"--rows", "--suffix", "_x"}, "--suffix and --extension cannot be used with --rows: each row names its output"},
    UsageCase{"QuietRows", {"--rows", "-q"}, "-v and -q cannot be used with --rows: its records tell what became of each row"},
    UsageCase{"LogAndTiffOnStandardOutput", {"--log", "-", "-o", "-", "in.tga"}, "--log - and -o - cannot both use standard output"},
    UsageCase{"NoLogFile", {"--log=", "in.tga"}, "--log needs a file"},
    UsageCase{"ListNotThere", {"--from", "/nonexistent/list", "-d", "out"}, "--from: cannot open /nonexistent/list: No such file or directory"}
), [](const testing::TestParamInfo<UsageCase>& info) { return info.param.name; });
// clang-format on

TEST(Cli, HelpAndVersionGoToStandardOutput) {
    // Both spellings are checked with other options and an input around them. In each run the help
    // must be printed and the exit status must be ExitOk, so the help flag wins over the rest of
    // the command line.
    for (const char* help : {"--help", "-h"}) {
        const CliResult result = runConverter({"-out", "tiff", help, "in.tga"});
        EXPECT_EQ(result.exitCode, ExitOk);
        // Searching backwards with rfind from position 0 can only match at position 0, so this
        // checks that the text starts with the usage line.
        EXPECT_EQ(result.out.rfind("Usage: pellucine-convert [OPTION]... -o OUT IN\n", 0), 0u) << result.out;
        EXPECT_NE(result.out.find("\nFull documentation: man pellucine-convert\n"), std::string::npos);
        // PELLUCINE_SUPPORT_EMAIL is a string literal, joined to the text around it at compile
        // time. The help must end with that line, newline included.
        EXPECT_TRUE(result.out.ends_with("\nReport bugs to: " PELLUCINE_SUPPORT_EMAIL "\n")) << result.out;
        EXPECT_EQ(result.err, "");
    }
    // With --version alone, standard output must be the program name, a space, PELLUCINE_VERSION
    // and a newline, and nothing else.
    const CliResult version = runConverter({"--version"});
    EXPECT_EQ(version.exitCode, ExitOk);
    EXPECT_EQ(version.out, "pellucine-convert " PELLUCINE_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

// A command line checked for its exit status. When `compression` is non-zero, the file it wrote is
// also decoded. A `compression` of 0 means nothing is read back; libtiff's COMPRESSION_NONE is 1,
// so uncompressed outputs are still read back.
struct CommandLineCase {
    std::string name;
    std::vector<std::string> args; // {dir}: the test folder, which holds in.tga and bad.tga (truncated)
    int exitCode;
    std::string output = {};       // the TIFF to read back, in the test folder; "-": standard output
    std::uint16_t compression = 0; // the output's
};

std::ostream& operator<<(std::ostream& os, const CommandLineCase& c) {
    return os << c.name;
}

class CommandLine : public testing::TestWithParam<CommandLineCase> {};

// Each case gets a fresh folder. It holds a valid in.tga and bad.tga, which is the same image
// without its last byte.
TEST_P(CommandLine, EndsWithItsExitStatus) {
    TempDir dir;
    writeFile(dir.file("in.tga"), smallTrueColourImage().build());
    // Dropping the final byte leaves the file one byte short of what its header promises.
    // TruncatedInput expects ExitTruncated from it.
    std::vector<std::uint8_t> truncated = smallTrueColourImage().build();
    truncated.pop_back();
    writeFile(dir.file("bad.tga"), truncated);
    std::vector<std::string> args;
    // Every argument goes through inDir, which puts the test folder where the case wrote {dir}.
    // This keeps each run's inputs and outputs inside its own folder.
    for (const std::string& arg : GetParam().args)
        args.push_back(inDir(arg, dir));

    const CliResult result = runConverter(args);
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.err;
    // Only --help and --version may print text on standard output, and they are recognised only as
    // the first argument of a case.
    const bool printsText = GetParam().args.front() == "--help" || GetParam().args.front() == "--version";
    // When the TIFF goes to standard output, the folder must still hold only the two inputs, which
    // proves "-" was not taken as a file name. The bytes are then saved as out.tiff so they can be
    // read back like any other output.
    if (GetParam().output == "-") {
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"bad.tga", "in.tga"})) << "a file named -";
        writeFile(dir.file("out.tiff"), {result.out.begin(), result.out.end()});
    }
    // A successful -o - is the one case where standard output holds data. Every other case,
    // including a failing run with -o -, must leave standard output empty unless it prints help or
    // version. In StandardOutputOfABadInput (exit ExitTruncated, output "-"), this means no
    // partial TIFF reaches standard output.
    if (GetParam().output != "-" || GetParam().exitCode != ExitOk) {
        EXPECT_EQ(result.out.empty(), !printsText);
    }
    if (GetParam().compression != 0) {
        // Cases that wrote to standard output are read from the out.tiff saved above; the others
        // from their own path in the folder.
        const TiffImage tiff = readTiff(dir.file(GetParam().output == "-" ? "out.tiff" : GetParam().output));
        EXPECT_EQ(tiff.compression, GetParam().compression);
        // The pixels must survive the round trip whatever the method, compared with what
        // rgbSamples gives for the same builder.
        EXPECT_EQ(tiff.samples, rgbSamples(smallTrueColourImage()));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Forms, CommandLine, testing::Values(
    CommandLineCase{"NoFormatNeeded", {"-o", "{dir}/a.tiff", "{dir}/in.tga"}, ExitOk, "a.tiff", COMPRESSION_NONE},
    CommandLineCase{"FormatInCapitals", {"-out", "TIFF", "-o", "{dir}/a.tiff", "{dir}/in.tga"}, ExitOk, "a.tiff", COMPRESSION_NONE},
    CommandLineCase{"FormatTif", {"-out", "tif", "-o", "{dir}/a.tiff", "{dir}/in.tga"}, ExitOk, "a.tiff", COMPRESSION_NONE},
    CommandLineCase{"FormatTifMixedCase", {"-out", "Tif", "-o", "{dir}/a.tiff", "{dir}/in.tga"}, ExitOk, "a.tiff", COMPRESSION_NONE},
    CommandLineCase{"OtherFormat", {"-out", "png", "-o", "{dir}/a.tiff", "{dir}/in.tga"}, ExitUsage},
    CommandLineCase{"LongOutputAfterEquals", {"--output={dir}/a.tiff", "{dir}/in.tga"}, ExitOk, "a.tiff", COMPRESSION_NONE},
    CommandLineCase{"LongOutputAsNextWord", {"--output", "{dir}/a.tiff", "{dir}/in.tga"}, ExitOk, "a.tiff", COMPRESSION_NONE},
    CommandLineCase{"LongCompressionInCapitals", {"--compression=LZW", "-o", "{dir}/a.tiff", "{dir}/in.tga"}, ExitOk, "a.tiff", COMPRESSION_LZW},
    CommandLineCase{"ShortCompressionMixedCaseLongLevel", {"-c", "Deflate", "--level=9", "-o", "{dir}/a.tiff", "{dir}/in.tga"}, ExitOk, "a.tiff", COMPRESSION_ADOBE_DEFLATE},
    CommandLineCase{"LongCompressionAndLevelAsNextWords", {"--compression", "ZSTD", "--level", "3", "-o", "{dir}/a.tiff", "{dir}/in.tga"}, ExitOk, "a.tiff", COMPRESSION_ZSTD},
    CommandLineCase{"LongJobs", {"--jobs=2", "--output={dir}/a.tiff", "{dir}/in.tga"}, ExitOk, "a.tiff", COMPRESSION_NONE},
    CommandLineCase{"LongJobsAsNextWord", {"--jobs", "1", "-o", "{dir}/a.tiff", "{dir}/in.tga"}, ExitOk, "a.tiff", COMPRESSION_NONE},
    CommandLineCase{"LongUpdate", {"--update", "-o", "{dir}/a.tiff", "{dir}/in.tga"}, ExitOk, "a.tiff", COMPRESSION_NONE},
    CommandLineCase{"LongOutputFolder", {"--output-dir={dir}/out", "{dir}/in.tga"}, ExitOk, "out/in.tiff", COMPRESSION_NONE},
    CommandLineCase{"LongOutputFolderAsNextWord", {"--output-dir", "{dir}/out", "-c", "packbits", "{dir}/in.tga"}, ExitOk, "out/in.tiff", COMPRESSION_PACKBITS},
    CommandLineCase{"StandardOutput", {"-o", "-", "{dir}/in.tga"}, ExitOk, "-", COMPRESSION_NONE},
    CommandLineCase{"LongStandardOutput", {"--output=-", "-c", "lzw", "{dir}/in.tga"}, ExitOk, "-", COMPRESSION_LZW},
    CommandLineCase{"StandardOutputOfABadInput", {"-o", "-", "{dir}/bad.tga"}, ExitTruncated, "-"},
    CommandLineCase{"MissingInput", {"-o", "{dir}/a.tiff", "{dir}/missing.tga"}, ExitIo},
    CommandLineCase{"TruncatedInput", {"-o", "{dir}/a.tiff", "{dir}/bad.tga"}, ExitTruncated},
    CommandLineCase{"BatchWithAFailure", {"-d", "{dir}/out", "{dir}/in.tga", "{dir}/bad.tga"}, ExitSomeFailed, "out/in.tiff", COMPRESSION_NONE},
    CommandLineCase{"UnknownLongOption", {"--outputs={dir}/a.tiff", "{dir}/in.tga"}, ExitUsage},
    CommandLineCase{"Help", {"--help"}, ExitOk},
    CommandLineCase{"Version", {"--version"}, ExitOk}
), [](const testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });
// clang-format on

std::string textOf(const std::string& path) {
    // The whole file is read into one string. A file that cannot be opened yields an empty string,
    // which leads to empty option sets in the test below.
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The option names (-o, --output, -out) in `text`.
std::set<std::string> optionNamesIn(const std::string& text) {
    // A name is one or two dashes, a lowercase letter, then lowercase letters or dashes. It must
    // not follow a dash or word character, which rules out hyphens inside words and "--" alone.
    // For example, "-c, --compression=METHOD" yields "-c" and "--compression": the "=" and the
    // capitals end the name. The regex is static, so it is compiled once.
    static const std::regex name(R"((?:^|[^-\w])(--?[a-z][a-z-]*))");
    std::set<std::string> names;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), name); match != std::sregex_iterator();
         ++match)
        names.insert((*match)[1]);
    return names;
}

// Each line of `text` that matches `line`, by its first group.
std::string linesMatching(const std::string& text, const std::regex& line) {
    // regex_search is used instead of regex_match, so a pattern only covers a whole line if it is
    // anchored. The first group of each matching line is kept, ended by a newline. Lines that do
    // not match add nothing.
    std::string found;
    std::istringstream lines(text);
    std::smatch match;
    for (std::string each; std::getline(lines, each);)
        if (std::regex_search(each, match, line))
            found += match[1].str() + "\n";
    return found;
}

// The option names the help lists, the manual page's OPTIONS and the README's table of options.
TEST(Cli, HelpManualPageAndReadmeNameTheSameOptions) {
    // Option entries in the help are lines indented by at least two spaces that start with a dash.
    // The lazy group stops at the first run of two or more spaces, or at the end of the line. For
    // "  -l, --level=N  the level" it keeps "-l, --level=N", so options mentioned in a description
    // are not counted.
    const std::string help = runConverter({"--help"}).out;
    const std::set<std::string> inHelp =
        optionNamesIn(linesMatching(help, std::regex(R"(^ {2,}(-\S.*?)(?: {2,}|$))")));

    // The manual page's roff source writes hyphens as \-. Turning them into plain dashes lets the
    // same name regex apply.
    const std::string manual = std::regex_replace(textOf(PELLUCINE_MAN_PAGE), std::regex(R"(\\-)"), "-");
    // Without an OPTIONS section there is nothing to compare, so the test stops here instead of
    // comparing an empty set.
    const std::size_t options = manual.find("\n.SH OPTIONS\n");
    ASSERT_NE(options, std::string::npos);
    // The slice starts after the newline, at ".SH OPTIONS", and runs to the next ".SH " heading,
    // keeping the newline before it. If no heading follows, find returns npos and the slice runs
    // to the end of the file.
    std::istringstream section(manual.substr(options + 1, manual.find("\n.SH ", options + 1) - options));
    std::string headings; // the line after each .TP
    // The line after each .TP macro is the tag of a tagged paragraph, which is where the page puts
    // an option's name. `previous` is updated only after the body runs, so it always holds the
    // line before.
    for (std::string line, previous; std::getline(section, line); previous = line)
        if (previous == ".TP")
            headings += line + "\n";
    const std::set<std::string> inManual = optionNamesIn(headings);

    const std::string readme = textOf(PELLUCINE_README);
    // Only table rows whose first cell starts with a backquoted dash count. The group ends at the
    // cell's closing bar, so options mentioned in the description column are ignored.
    const std::set<std::string> inReadme =
        optionNamesIn(linesMatching(readme, std::regex(R"(^\| (`-[^|]*)\|)")));

    // Without this lower bound, patterns that matched nothing in all three texts would still pass,
    // because the empty sets would be equal.
    EXPECT_GE(inHelp.size(), 10u);
    // Because sets are compared, order and repetition do not matter. Each name must appear in the
    // help, the manual page and the README alike.
    EXPECT_EQ(inManual, inHelp);
    EXPECT_EQ(inReadme, inHelp);
}

// `name` is both the method given to convert and the test's name. `tag` is the Compression value
// libtiff must read from the written file.
struct CompressionCase {
    std::string name;
    std::uint16_t tag;
};

std::ostream& operator<<(std::ostream& os, const CompressionCase& c) {
    return os << c.name;
}

class CompressionChoice : public testing::TestWithParam<CompressionCase> {};

// Each method writes the same small image. Decoding with libtiff must give back both the expected
// tag and the original pixels.
TEST_P(CompressionChoice, IsWrittenAndReadsBackTheSame) {
    TempDir dir;
    writeFile(dir.file("in.tga"), smallTrueColourImage().build());
    const CliResult result = convert(dir.file("in.tga"), dir.file("out.tiff"), GetParam().name);
    ASSERT_EQ(result.exitCode, ExitOk) << result.err;
    const TiffImage tiff = readTiff(dir.file("out.tiff"));
    EXPECT_EQ(tiff.compression, GetParam().tag);
    EXPECT_EQ(tiff.samples, rgbSamples(smallTrueColourImage()));
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, CompressionChoice,
                         testing::Values(CompressionCase{"none", COMPRESSION_NONE},
                                         CompressionCase{"lzw", COMPRESSION_LZW},
                                         CompressionCase{"deflate", COMPRESSION_ADOBE_DEFLATE},
                                         CompressionCase{"packbits", COMPRESSION_PACKBITS},
                                         CompressionCase{"zstd", COMPRESSION_ZSTD}),
                         [](const testing::TestParamInfo<CompressionCase>& info) { return info.param.name; });

} // namespace
} // namespace pellucine::test
