/*
 * Runs the converter from its command line: the words are parsed, a --from list is joined to the
 * inputs, and help, version or a usage problem end the run with their text and status. A
 * conversion takes one of three paths, rows read from standard input, the single form of one input
 * and one output, or a batch, each given its thread count by threadsFor, and all fill one
 * RunContext with failures and written outputs. Once the conversion is over, the failures may go
 * to the --log file, whose failure can turn a 0 status into ExitIo.
 */
#include "cli/Cli.h"

#include "cli/CommandLine.h"
#include "files/System.h"
#include "files/TemporaryFile.h"
#include "run/Batch.h"
#include "run/Conversion.h"
#include "run/FailureLog.h"
#include "run/InputList.h"
#include "run/MessageLines.h"
#include "run/RowMode.h"
#include "run/RunContext.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

namespace pellucine {

namespace {

// The macros are pasted into the literals, so each must expand to a string literal.
constexpr const char* kVersion = "pellucine-convert " PELLUCINE_VERSION "\n";

constexpr const char* kTryHelp = "Try 'pellucine-convert --help'.\n";

constexpr const char* kUsage =
    "Usage: pellucine-convert [OPTION]... -o OUT IN\n"
    "  or:  pellucine-convert [OPTION]... IN OUT.tif\n"
    "  or:  pellucine-convert [OPTION]... [-d OUTDIR] IN...\n"
    "  or:  pellucine-convert --rows [OPTION]...\n"
    "Convert the TGA image IN into the TIFF file OUT; an IN or OUT of - is standard input or output.\n"
    "Two operands, the second ending in .tif or .tiff, are IN and OUT, as with -o.\n"
    "Without -o, convert each IN and every file named *.tga (any case) in the folders IN: into\n"
    "OUTDIR, mirroring the folders, or beside each input without -d, named after it with .tiff.\n"
    "With --rows, convert the rows read from standard input (IN NUL OUT NUL [OPTION NUL]... NUL),\n"
    "writing a record for each to standard output.\n"
    "\n"
    "  -o, --output=OUT          the TIFF file to write; an existing file is replaced only by a\n"
    "                            complete new one\n"
    "  -d, --output-dir=OUTDIR   the folder the results go into, created as needed\n"
    "      --suffix=TEXT         added to each result's name: a.tga gives a_TEXT.tiff with _TEXT\n"
    "      --extension=EXT       each result's extension: tiff (the default) or tif\n"
    "      --if-exists=CHOICE    for an output already there: replace (the default), skip, or\n"
    "                            rename (write \"name (2).tiff\", the next free name)\n"
    "  -c, --compression=METHOD  none (the default), lzw, deflate (or zip), packbits or zstd;\n"
    "                            METHOD:N sets the predictor of lzw, deflate and zstd (1 none,\n"
    "                            2 horizontal), METHOD:pN the level, as -l does (zip:2:p9)\n"
    "  -l, --level=LEVEL         compression level: 1-12 for deflate (default 6), 1-22 for zstd\n"
    "                            (default 1)\n"
    "      --resolution=PPI      pixels per inch (default 72); a TGA's pixel aspect still shapes\n"
    "                            the width's\n"
    "      --dpi=PPI             the same as --resolution\n"
    "      --alpha=CHOICE        keep (the default), associated (premultiplied), remove, or\n"
    "                            flatten[:#rrggbb] (onto a colour, white by default)\n"
    "      --srgb                embed the sRGB colour profile (in colour images)\n"
    "  -j, --jobs=N              threads (default: one per core; with -o no more than one per\n"
    "                            core, without -o at most 64)\n"
    "  -u, --update              convert only where the output is missing or older than its input\n"
    "                            (not with --if-exists skip or rename)\n"
    "  -p, --parents             with --rows: create the output's missing folders\n"
    "      --from=FILE           also convert the inputs FILE names, one a line (- reads standard\n"
    "                            input)\n"
    "      --log=FILE            once done, write a line for each failed input: PATH, a tab, the\n"
    "                            reason (- writes standard output)\n"
    "  -0, --null                --from and --log with NUL-ended fields instead of lines\n"
    "  -v, --verbose             name each file on standard error as it is done\n"
    "  -q, --quiet               write only the failures on standard error\n"
    "      --rows                read rows from standard input, write records to standard output\n"
    "  -out tiff                 the output format: tiff (or tif), the default and only one\n"
    "  --                        end the options: IN may start with a dash\n"
    "  -h, --help                show this help and exit\n"
    "      --version             show the version and exit\n"
    "Short options take their values attached (-j4) and may be bundled (-uv).\n"
    "\n"
    "Exit status with -o: 0 when OUT was written (or left as it was with -u or --if-exists skip);\n"
    "2 usage; 3 malformed input; 4 unsupported input; 5 truncated input; 6 image too large; 7 file\n"
    "error. Without -o: 0 when every file was converted (or left), or no .tga file was found; 1\n"
    "when any failed; 2 usage. With --rows: 0 when every row converted (or was left); 1 when any\n"
    "failed; 2 usage, or input that ends in the middle of a row; 7 when standard output cannot be\n"
    "written. A --log that cannot be written turns 0 into 7.\n"
    "\n"
    "Full documentation: man pellucine-convert\n"
    "Report bugs to: " PELLUCINE_SUPPORT_EMAIL "\n";

// hardware_concurrency may return 0 when the count is unknown; one core is then assumed.
unsigned coreCount() {
    return std::max(std::thread::hardware_concurrency(), 1u);
}

// One file's threads compress its strips: beyond one per core they would only hold strips in memory, two
// each (and the writer starts no more than the image has strips). A batch may keep more files in flight
// than there are cores, as its files also wait for the disk.
unsigned threadsFor(const Request& request) {
    // For example -j 16 on 8 cores gives 8 in the single form, while a batch takes -j as parsed
    // (at most TemporaryFile::kMostInFlight) or, by default, the core count capped at that same
    // limit.
    if (isSingleForm(request))
        return request.threads ? std::min(static_cast<unsigned>(*request.threads), coreCount()) : coreCount();
    if (request.threads)
        return static_cast<unsigned>(*request.threads);
    return std::min(coreCount(), static_cast<unsigned>(TemporaryFile::kMostInFlight));
}

// Only the exact word "-" names a stream; "./-" is a file.
bool isStandardStream(const std::string& path) {
    return path == "-";
}

// Messages show "standard input" or "standard output" in place of "-".
std::string shownName(const std::string& path, const char* stream) {
    return isStandardStream(path) ? stream : path;
}

int convertSingle(const Request& request, RunContext& run, std::ostream& out, std::ostream& err) {
    ConversionOptions options = request.conversion;
    // The thread count from threadsFor replaces whatever the conversion options held.
    options.tiff.threads = threadsFor(request);
    const OutputRules rules{request.ifExists, request.update, nullptr};
    const std::string& input = request.inputs.front();
    const std::string& output = *request.output;
    // Either side being "-" takes the stream path, which is given out for -o -; otherwise both
    // sides are files.
    const ConversionResult result = isStandardStream(input) || isStandardStream(output)
                                        ? convertStreams(input, output, options, rules, run, out)
                                        : convertFile(input, output, options, rules, run);
    const std::string shownInput = shownName(input, "standard input");
    if (!result.failure) {
        if (request.verbosity == Verbosity::Verbose)
            err << messageLine(shownInput,
                               doneReason(result.done, shownName(result.output, "standard output")));
        return ExitOk;
    }
    // A failure is both recorded under the input as given, for --log, and printed, and its kind
    // picks the exit status.
    run.failures.add(input, result.failure->reason);
    err << messageLine(shownInput, result.failure->reason);
    return exitStatusOf(result.failure->kind);
}

int convertBatch(const Request& request, RunContext& run, std::ostream& err, bool errIsTerminal) {
    // For example --suffix _x with --extension tif gives every output the ending "_x.tif"; without
    // -d the folder is the empty string.
    const BatchRequest batch{request.inputs,
                             request.outputFolder.value_or(""),
                             request.suffix + "." + request.extension,
                             request.conversion,
                             threadsFor(request),
                             request.ifExists,
                             request.update,
                             request.verbosity};
    return runBatch(batch, run, err, errIsTerminal);
}

int convertRows(const Request& request, RunContext& run, std::ostream& err) {
    // The run's options are each row's defaults, which readRowOptions lets a row override; the
    // rows come from and go to the process's standard streams, not the out given to run.
    const RowRequest rows{{request.conversion, request.ifExists, request.update, request.parents},
                          threadsFor(request),
                          readRowOptions};
    return runRows(rows, run, standardInput(), standardOutput(), err);
}

int convert(const Request& request, RunContext& run, std::ostream& out, std::ostream& err,
            Terminals terminals) {
    // --rows is checked before the single form, so a row request never reaches isSingleForm.
    if (request.rows)
        return convertRows(request, run, err);
    if (isSingleForm(request))
        return convertSingle(request, run, out, err);
    return convertBatch(request, run, err, terminals.err);
}

// The log of the run's failures, once it has ended; a log that can't be written makes a run that went well
// one that failed on a file.
int writeLog(const Request& request, RunContext& run, int status, std::ostream& out, std::ostream& err) {
    const std::string text = failureLogText(run.failures.sorted(), request.nulEnded);
    // With "-" the log is written to out; parseArguments refuses this together with -o -.
    if (*request.log == "-") {
        out << text << std::flush;
        return status;
    }
    // An empty result means the file was written; otherwise it holds the reason shown on err.
    const std::optional<std::string> problem = writeWholeFile(*request.log, text, run.written);
    if (!problem)
        return status;
    err << messageLine(*request.log, "the log was not written: " + *problem);
    // A run that ended 0 becomes ExitIo; any other status stays, e.g. 1 in a batch with failed
    // files.
    return status == ExitOk ? ExitIo : status;
}

// The inputs --from names join those on the command line.
std::string takeInputList(Request& request, bool outIsTerminal) {
    // A list that cannot be read returns its problem unchanged; otherwise its inputs follow the
    // command line's in order, and all are checked by inputsProblem, which parseArguments skips
    // while --from is pending.
    InputList list = readInputList(*request.from, request.nulEnded);
    if (!list.problem.empty())
        return list.problem;
    request.inputs.insert(request.inputs.end(), std::make_move_iterator(list.inputs.begin()),
                          std::make_move_iterator(list.inputs.end()));
    return inputsProblem(request, outIsTerminal);
}

} // namespace

int run(std::span<const std::string> args, std::ostream& out, std::ostream& err, Terminals terminals) {
    Parsed parsed = parseArguments(args, terminals.out);
    // The list is read only for a conversion, so -h or a usage error never reads it; a list's
    // problem becomes a usage error with the same message, --help pointer and ExitUsage as a bad
    // option.
    if (parsed.action == Action::Convert && parsed.request.from) {
        if (std::string problem = takeInputList(parsed.request, terminals.out); !problem.empty())
            parsed = {Action::Usage, {}, std::move(problem)};
    }
    switch (parsed.action) {
    case Action::Help:
        // Help and version go to out with ExitOk; a usage problem is one line and the --help
        // pointer on err.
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
    // One RunContext for the whole run collects the failures and written outputs that writeLog
    // uses.
    RunContext run;
    const int status = convert(parsed.request, run, out, err, terminals);
    // The log is written even after failures, and it is given convert's status to keep or worsen.
    return parsed.request.log ? writeLog(parsed.request, run, status, out, err) : status;
}

} // namespace pellucine
