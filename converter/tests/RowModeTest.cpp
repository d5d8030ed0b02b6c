// The row mode, run as the window runs it: rows on standard input, records on standard output. On Windows
// the rows whose names it can hold, and the cases without signals.

#include "TestSupport.h"
#include "TgaBuilder.h"
#include "cli/Cli.h"
#include "contract/RowProtocol.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#ifdef _WIN32
#include "files/WindowsSupport.h"
#else
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pellucine::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using rows::Outcome;
using rows::Record;
using rows::Row;

std::string wireOf(const std::vector<Row>& rowList) {
    std::string wire;
    for (const Row& row : rowList)
        EXPECT_TRUE(rows::appendRow(wire, row)) << "a row the wire can't carry: " << row.input;
    return wire;
}

std::vector<Record> recordsOf(const std::string& out) {
    rows::RecordReader reader;
    reader.feed(out);
    std::vector<Record> records;
    while (std::optional<Record> record = reader.next())
        records.push_back(*record);
    EXPECT_FALSE(reader.inMiddleOfRecord()) << "a record cut short";
    return records;
}

// The converter with `wire` as its whole standard input, in `dir`.
ChildResult runRows(const TempDir& dir, const std::string& wire, std::vector<std::string> args = {}) {
    args.insert(args.begin(), "--rows");
    return runConverterExecutable(args, {.workingFolder = utf8(dir.path()), .input = wire});
}

std::vector<std::uint8_t> withByte(std::vector<std::uint8_t> bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}

std::vector<std::uint8_t> good() {
    return smallTrueColourImage().build();
}

std::vector<std::uint8_t> truncated() {
    std::vector<std::uint8_t> bytes = good();
    bytes.pop_back();
    return bytes;
}

#ifndef _WIN32
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}
#endif

struct RowCase {
    std::string input;                // in the test folder, relative; nothing written when no bytes
    std::vector<std::uint8_t> bytes;  // of the input
    std::string output;               // relative
    std::vector<std::string> options; // the row's own
    Outcome outcome;
    std::string reason;            // part of it, for the failures
    std::uint16_t compression = 0; // of a converted output; 0 when not read back
    std::function<void(const TempDir&)> before{};
};

// Every awkward byte a name may hold, each outcome kind, and the row's options over the command line's
// (-c packbits).
std::vector<RowCase> rowTable() {
    const std::string invalidUtf8 = "invalid-\xff\xfe-\xc3(.tga";
#ifdef _WIN32
    // The row "again" meets is one Windows can name.
    const std::string again = "-leading dash.tiff";
    const std::string againReason = "not converted: -leading dash.tga has the same output -leading dash.tiff";
#else
    const std::string again = "tab\there.tiff";
    const std::string againReason = "not converted: tab\\there.tga has the same output tab\\there.tiff";
#endif
    std::vector<RowCase> table{
        {"new\nline.tga", good(), "new\nline.tiff", {}, Outcome::Converted, "", COMPRESSION_PACKBITS},
        {"tab\there.tga", good(), "tab\there.tiff", {"-c", "lzw"}, Outcome::Converted, "", COMPRESSION_LZW},
        {"back\\slash: colon.tga",
         good(),
         "back\\slash: colon.tiff",
         {"-c", "deflate", "-l", "9"},
         Outcome::Converted,
         "",
         COMPRESSION_ADOBE_DEFLATE},
        {"\"double\" 'single' quotes.tga",
         good(),
         "\"double\" 'single' quotes.tiff",
         {"-c", "zstd"},
         Outcome::Converted,
         "",
         COMPRESSION_ZSTD},
        {"-leading dash.tga",
         good(),
         "-leading dash.tiff",
         {"-c", "none"},
         Outcome::Converted,
         "",
         COMPRESSION_NONE},
        {invalidUtf8, good(), invalidUtf8 + ".tiff", {}, Outcome::Converted, "", COMPRESSION_PACKBITS},
        {"made/here.tga",
         good(),
         "made/in/sub/here.tiff",
         {"-p"},
         Outcome::Converted,
         "",
         COMPRESSION_PACKBITS},
        {"kept mode.tga",
         good(),
         "kept mode.tiff",
         {},
         Outcome::Converted,
         "",
         COMPRESSION_PACKBITS,
         [](const TempDir& dir) {
             writeFile(dir.file("kept mode.tiff"), {1, 2, 3});
             fs::permissions(dir.file("kept mode.tiff"), fs::perms(0640));
         }},
        {"malformed.tga",
         withByte(withByte(good(), 12, 0), 13, 0),
         "malformed.tiff",
         {},
         Outcome::Malformed,
         "zero image width or height"},
        {"unsupported.tga",
         withByte(good(), 2, 32),
         "unsupported.tiff",
         {},
         Outcome::Unsupported,
         "unsupported image type 32"},
        {"truncated\x1b[31m.tga",
         truncated(),
         "truncated.tiff",
         {},
         Outcome::Truncated,
         "truncated pixel data"},
        {"missing.tga", {}, "missing.tiff", {}, Outcome::Refused, "cannot open input"},
        {"itself.tga", good(), "itself.tga", {}, Outcome::Refused, "output is the input file"},
        {"again.tga", good(), again, {}, Outcome::Refused, againReason},
        {"no folder.tga",
         good(),
         "nowhere/x.tiff",
         {},
         Outcome::Refused,
         "output folder nowhere does not exist"},
        {"bad option.tga", good(), "bad option.tiff", {"-k"}, Outcome::Refused, "unknown option -k"},
        {"bad level.tga",
         good(),
         "bad level.tiff",
         {"-l", "5"},
         Outcome::Refused,
         "-c packbits has no levels"},
        {"not a row option.tga", good(), "x.tiff", {"-j", "2"}, Outcome::Refused, "a row takes only"},
        {"up to date.tga",
         good(),
         "up to date.tiff",
         {"-u"},
         Outcome::UpToDate,
         "",
         0,
         [](const TempDir& dir) {
             ASSERT_EQ(convert(dir.file("up to date.tga"), dir.file("up to date.tiff")).exitCode, ExitOk);
             setModifiedTime(dir.file("up to date.tiff"), {4'000'000'000, 0});
         }},
    };
#ifdef _WIN32
    // Windows names hold no controls, quotes, colons or backslashes, and no bytes that are not UTF-8.
    const auto windowsCanName = [](const std::string& name) {
        for (std::size_t at = 0; at < name.size();) {
            const auto [c, length] = codePointAt(name, at);
            if (length == 0 || c < 0x20 ||
                std::u32string_view(U"\"*:<>?\\|").find(c) != std::u32string_view::npos)
                return false;
            at += length;
        }
        return true;
    };
    std::erase_if(
        table, [&](const RowCase& row) { return !windowsCanName(row.input) || !windowsCanName(row.output); });
    // Wine's ReplaceFileW takes no relative path: the row that replaces a file is left out there.
    if (underWine())
        std::erase_if(table, [](const RowCase& row) { return row.input == "kept mode.tga"; });
#endif
    return table;
}

TEST(RowMode, GivesEachRowItsOutcomeAndConvertsUnderTheSingleFormsRules) {
    TempDir dir;
    const std::vector<RowCase> table = rowTable();
    std::vector<Row> rowList;
    fs::create_directories(dir.path() / "made");
    for (const RowCase& row : table) {
        if (!row.bytes.empty())
            writeFile(dir.file(row.input), row.bytes);
        if (row.before)
            row.before(dir);
        rowList.push_back({row.input, row.output, row.options});
    }
    const std::optional<FileStatus> upToDateBefore = statusOf(dir.file("up to date.tiff"), Links::Follow);
    ASSERT_TRUE(upToDateBefore);

    const ChildResult result = runRows(dir, wireOf(rowList), {"-c", "packbits"});
    EXPECT_EQ(result.exitCode, ExitSomeFailed) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(anyTemporaryFile(dir.path()));

    std::map<std::size_t, std::vector<Record>> byRow;
    for (const Record& record : recordsOf(result.out))
        byRow[record.row].push_back(record);
    ASSERT_EQ(byRow.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const RowCase& row = table[i];
        SCOPED_TRACE("row " + std::to_string(i + 1) + ": " + row.input);
        const std::vector<Record>& records = byRow[i + 1];
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].outcome, Outcome::Started);
        EXPECT_EQ(records[0].reason, "");
        EXPECT_EQ(records[1].outcome, row.outcome) << records[1].reason;
        if (row.outcome == Outcome::Converted || row.outcome == Outcome::UpToDate) {
            EXPECT_EQ(records[1].reason, "");
        } else {
            EXPECT_NE(records[1].reason.find(row.reason), std::string::npos) << records[1].reason;
            EXPECT_EQ(records[1].reason.find('\n'), std::string::npos) << "one line";
        }
        if (row.compression != 0) {
            const TiffImage tiff = readTiff(dir.file(row.output));
            EXPECT_EQ(tiff.compression, row.compression);
            EXPECT_EQ(tiff.samples, rgbSamples(smallTrueColourImage()));
        }
    }
#ifndef _WIN32 // a mode; Windows has access lists
    EXPECT_EQ(modeOf(dir.file("kept mode.tiff")), 0640u);
#endif
    EXPECT_EQ(readFile(dir.file("itself.tga")), good());
    const std::optional<FileStatus> upToDateAfter = statusOf(dir.file("up to date.tiff"), Links::Follow);
    ASSERT_TRUE(upToDateAfter);
    EXPECT_EQ(upToDateAfter->identity, upToDateBefore->identity);
    EXPECT_EQ(upToDateAfter->modified.seconds, upToDateBefore->modified.seconds);
    for (const char* notWritten : {"malformed.tiff", "unsupported.tiff", "truncated.tiff", "missing.tiff",
                                   "bad option.tiff", "x.tiff"})
        EXPECT_FALSE(fs::exists(dir.path() / notWritten)) << notWritten;
}

// Whether a TIFF carries an ICC profile, and the predictor its strips were written with.
bool hasProfile(const std::string& path) {
    const TiffHandle tiff = openTiff(path, "r");
    std::uint32_t size = 0;
    const void* data = nullptr;
    return TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &size, &data) == 1;
}

std::uint16_t predictorOf(const std::string& path) {
    const TiffHandle tiff = openTiff(path, "r");
    std::uint16_t predictor = PREDICTOR_NONE;
    TIFFGetField(tiff.get(), TIFFTAG_PREDICTOR, &predictor);
    return predictor;
}

struct OptionRow {
    std::string output;
    std::vector<std::string> options; // the row's own
    Outcome outcome;
    std::string reason;                                                     // part of it
    std::function<void(const TempDir&, const std::string& output)> check{}; // of a row not refused
};

// A row's own conversion options over those after --rows (-c zip:2 --srgb), rows without any as before,
// and rows whose options can't be taken refused.
TEST(RowMode, EachRowTakesTheConversionOptionsOverTheCommandLines) {
    TempDir dir;
    TgaBuilder translucent = smallTrueColourImage();
    translucent.pixelBits = 32;
    translucent.alphaBits = 8;
    for (std::uint32_t& pixel : translucent.pixels)
        pixel |= 0x80000000u;
    writeFile(dir.file("in.tga"), translucent.build());
    for (const char* taken : {"skipped.tiff", "renamed.tiff"})
        writeFile(dir.file(taken), {'o', 'l', 'd'});
    const auto untouched = [](const TempDir& d, const std::string& output) {
        EXPECT_EQ(readFile(d.file(output)), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    };
    // clang-format off
    const std::vector<OptionRow> table{
        {"plain.tiff", {}, Outcome::Converted, "",
         [](const TempDir& d, const std::string& output) {
             EXPECT_EQ(readTiff(d.file(output)).compression, COMPRESSION_ADOBE_DEFLATE);
             EXPECT_EQ(predictorOf(d.file(output)), PREDICTOR_HORIZONTAL);
             EXPECT_TRUE(hasProfile(d.file(output)));
             EXPECT_EQ(readTiff(d.file(output)).samplesPerPixel, 4);
         }},
        {"removed.tiff", {"--alpha", "remove"}, Outcome::Converted, "",
         [](const TempDir& d, const std::string& output) {
             EXPECT_EQ(readTiff(d.file(output)).samplesPerPixel, 3);
         }},
        {"dpi.tiff", {"--resolution", "300"}, Outcome::Converted, "",
         [](const TempDir& d, const std::string& output) {
             EXPECT_FLOAT_EQ(readTiff(d.file(output)).yResolution, 300.0f);
         }},
        {"lzw.tiff", {"-c", "lzw:1"}, Outcome::Converted, "",
         [](const TempDir& d, const std::string& output) {
             EXPECT_EQ(readTiff(d.file(output)).compression, COMPRESSION_LZW);
             EXPECT_EQ(predictorOf(d.file(output)), PREDICTOR_NONE);
         }},
        {"skipped.tiff", {"--if-exists", "skip"}, Outcome::UpToDate, "skipped: skipped.tiff exists", untouched},
        {"renamed.tiff", {"--if-exists", "rename"}, Outcome::Converted, "",
         [&untouched](const TempDir& d, const std::string& output) {
             untouched(d, output);
             EXPECT_EQ(readTiff(d.file("renamed (2).tiff")).samplesPerPixel, 4);
         }},
        {"both.tiff", {"-u", "--if-exists", "rename"}, Outcome::Refused,
         "-u cannot be used with --if-exists rename"},
        {"named.tiff", {"--suffix", "_x"}, Outcome::Refused, "a row takes only"},
    };
    // clang-format on
    std::vector<Row> rowList;
    for (const OptionRow& row : table)
        rowList.push_back({"in.tga", row.output, row.options});

    const ChildResult result = runRows(dir, wireOf(rowList), {"-c", "zip:2", "--srgb"});
    EXPECT_EQ(result.exitCode, ExitSomeFailed) << result.err;
    std::map<std::size_t, Record> outcomes;
    for (const Record& record : recordsOf(result.out))
        if (record.outcome != Outcome::Started)
            outcomes[record.row] = record;
    ASSERT_EQ(outcomes.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const OptionRow& row = table[i];
        SCOPED_TRACE(row.output);
        EXPECT_EQ(outcomes[i + 1].outcome, row.outcome) << outcomes[i + 1].reason;
        EXPECT_NE(outcomes[i + 1].reason.find(row.reason), std::string::npos) << outcomes[i + 1].reason;
        if (row.outcome != Outcome::Refused)
            row.check(dir, row.output);
        else
            EXPECT_FALSE(fs::exists(dir.path() / row.output));
    }
}

TEST(RowMode, InputEndingInTheMiddleOfARowIsAUsageErrorAfterTheWholeRows) {
    TempDir dir;
    writeFile(dir.file("a.tga"), good());
    const ChildResult result = runRows(dir, wireOf({{"a.tga", "a.tiff", {}}}) + "b.tga\0b.ti"s);
    EXPECT_EQ(result.exitCode, ExitUsage);
    EXPECT_EQ(result.err, "pellucine-convert: standard input ends in the middle of a row\n");
    const std::vector<Record> records = recordsOf(result.out);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].row, 1u);
    EXPECT_EQ(records[1].outcome, Outcome::Converted);
    EXPECT_EQ(readTiff(dir.file("a.tiff")).samples, rgbSamples(smallTrueColourImage()));
}

// A field far past any path's length is refused as it streams by, never held whole: the rows after it
// are converted under their own numbers.
TEST(RowMode, AFieldTooLongIsABadRowAndTheRowsAfterItKeepTheirNumbers) {
    TempDir dir;
    writeFile(dir.file("a.tga"), good());
    writeFile(dir.file("b.tga"), good());
    const std::string huge(64 << 20, 'x');
    const std::string wire =
        wireOf({{"a.tga", "a.tiff", {}}, {huge, "huge.tiff", {}}, {"b.tga", "b.tiff", {}}});
    const ChildResult result = runRows(dir, wire);
    EXPECT_EQ(result.exitCode, ExitSomeFailed) << result.err;
    std::map<std::size_t, Record> outcomes;
    for (const Record& record : recordsOf(result.out))
        if (record.outcome != Outcome::Started)
            outcomes[record.row] = record;
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[1].outcome, Outcome::Converted);
    EXPECT_EQ(outcomes[2].outcome, Outcome::Refused);
    EXPECT_EQ(outcomes[2].reason, "a field longer than 4096 bytes");
    EXPECT_EQ(outcomes[3].outcome, Outcome::Converted);
    EXPECT_EQ(readTiff(dir.file("b.tiff")).samples, rgbSamples(smallTrueColourImage()));
}

// A converter in the row mode fed and read through pipes while it runs, as the window feeds it.
class LiveRows {
public:
    LiveRows(const TempDir& dir, std::vector<std::string> args) {
        args.insert(args.begin(), {PELLUCINE_CONVERT_EXE, "--rows"});
        m_process.emplace(
            args, ChildOptions{.workingFolder = utf8(dir.path()), .pipedInput = true, .pipedOutput = true});
    }

    void send(const Row& row) { ASSERT_TRUE(m_process->send(wireOf({row}))); }
    void endInput() { m_process->endInput(); }
    void closeReader() { m_process->closeOutput(); }
    ChildProcess::Id pid() const { return m_process->pid(); }

    // Reads records as they come until one for `row` has `outcome`.
    bool waitFor(std::size_t row, Outcome outcome) {
        return waitUntil([&] {
            readRecords();
            return std::any_of(m_seen.begin(), m_seen.end(),
                               [&](const Record& r) { return r.row == row && r.outcome == outcome; });
        });
    }

    // The reason of the row's outcome, once seen.
    std::string reasonOf(std::size_t row) const {
        for (const Record& record : m_seen)
            if (record.row == row && record.outcome != Outcome::Started)
                return record.reason;
        return {};
    }

    bool sawOutcomeOf(std::size_t row) const {
        return std::any_of(m_seen.begin(), m_seen.end(),
                           [&](const Record& r) { return r.row == row && r.outcome != Outcome::Started; });
    }

    ChildResult wait() { return m_process->wait(); }

    // Once the converter has ended: the rows every record read, to the end of its output, says converted.
    std::set<std::size_t> convertedRows() {
        readRecords();
        std::set<std::size_t> rows;
        for (const Record& record : m_seen)
            if (record.outcome == Outcome::Converted)
                rows.insert(record.row);
        return rows;
    }

private:
    void readRecords() {
        m_records.feed(m_process->readOutput());
        while (std::optional<Record> record = m_records.next())
            m_seen.push_back(*record);
    }

    std::optional<ChildProcess> m_process;
    rows::RecordReader m_records;
    std::vector<Record> m_seen;
};

TEST(RowMode, ConvertsEachRowAsItArrives) {
    TempDir dir;
    writeFile(dir.file("a.tga"), good());
    writeFile(dir.file("b.tga"), good());
    LiveRows converter(dir, {});
    converter.send({"a.tga", "a.tiff", {}});
    ASSERT_TRUE(converter.waitFor(1, Outcome::Converted)) << "the first row waited for the input's end";
    converter.send({"b.tga", "b.tiff", {"-c", "lzw"}});
    ASSERT_TRUE(converter.waitFor(2, Outcome::Converted));
    converter.endInput();
    const ChildResult result = converter.wait();
    EXPECT_EQ(result.exitCode, ExitOk) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readTiff(dir.file("b.tiff")).compression, COMPRESSION_LZW);
}

#ifndef _WIN32 // SIGTERM, which Windows lacks
// A stop amid many rows finishing at once: each result it leaves in place was announced before the
// converter ended, so what its reader counts as converted is what is on disk. The moment between a
// rename and its record is short: a few stops, each at a different point, find it.
TEST(RowMode, EveryResultLeftByASignalWasAnnouncedFirst) {
    constexpr std::size_t Rows = 600;
    for (int stop = 1; stop <= 8; ++stop) {
        TempDir dir;
        for (std::size_t row = 1; row <= Rows; ++row)
            writeFile(dir.file(std::to_string(row) + ".tga"), good());
        LiveRows converter(dir, {"-j", "4"});
        for (std::size_t row = 1; row <= Rows; ++row)
            converter.send({std::to_string(row) + ".tga", std::to_string(row) + ".tiff", {}});
        converter.endInput();
        ASSERT_TRUE(converter.waitFor(static_cast<std::size_t>(stop) * Rows / 10, Outcome::Converted));
        ::kill(converter.pid(), SIGTERM);
        const ChildResult result = converter.wait();
        EXPECT_EQ(result.signal, 0) << result.err;

        std::set<std::size_t> onDisk;
        for (std::size_t row = 1; row <= Rows; ++row)
            if (fs::exists(dir.path() / (std::to_string(row) + ".tiff")))
                onDisk.insert(row);
        EXPECT_EQ(converter.convertedRows(), onDisk) << "stopped after row " << stop * Rows / 10;
        EXPECT_FALSE(anyTemporaryFile(dir.path()));
    }
}
#endif

// How a run can end while a row is being converted: its reader gone, or a signal.
struct Ending {
    std::string name;
    int signal; // 0: the reader closes its end of standard output
    int exitCode;
};

std::ostream& operator<<(std::ostream& os, const Ending& e) {
    return os << e.name;
}

class RowModeEnding : public testing::TestWithParam<Ending> {};

TEST_P(RowModeEnding, LeavesNoTemporaryFileOfAnyWorker) {
    TempDir dir;
    // Noise at zstd's slowest level takes seconds: the row is still in flight when the run ends.
    writeFile(dir.file("slow.tga"), noisyTrueColourImage(1536, 1536, 7).build());
    writeFile(dir.file("small.tga"), good());
#ifndef _WIN32
    const sighandler_t previous = ::signal(SIGPIPE, SIG_IGN);
#endif
    LiveRows converter(dir, {"-j", "2"});
    converter.send({"slow.tga", "slow.tiff", {"-c", "zstd", "-l", "22"}});
    ASSERT_TRUE(converter.waitFor(1, Outcome::Started));
    ASSERT_TRUE(waitUntil([&] { return anyTemporaryFile(dir.path()); }));
    if (GetParam().signal == 0) {
        converter.closeReader();
        converter.send({"small.tga", "small.tiff", {}}); // its started record finds no reader
    }
#ifndef _WIN32
    else {
        ::kill(converter.pid(), GetParam().signal);
    }
#endif
    const ChildResult result = converter.wait();
#ifndef _WIN32
    ::signal(SIGPIPE, previous);
#endif

    EXPECT_EQ(result.signal, 0) << "ended by the signal, not by the converter";
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.err;
    EXPECT_FALSE(converter.sawOutcomeOf(1)) << "the slow row finished first";
    EXPECT_FALSE(anyTemporaryFile(dir.path()));
    EXPECT_FALSE(fs::exists(dir.path() / "slow.tiff"));
    EXPECT_FALSE(fs::exists(dir.path() / "small.tiff"));
}

std::vector<Ending> endings() {
    return {
        {"ReaderGone", 0, ExitIo},
#ifndef _WIN32 // signals, which Windows lacks
        {"Term", SIGTERM, 128 + SIGTERM},
        {"Int", SIGINT, 128 + SIGINT},
        {"Hup", SIGHUP, 128 + SIGHUP},
#endif
    };
}

INSTANTIATE_TEST_SUITE_P(MidRun, RowModeEnding, testing::ValuesIn(endings()),
                         [](const testing::TestParamInfo<Ending>& info) { return info.param.name; });

// Linux only: a folder removed or made immutable mid-row (Windows keeps a folder in use from being removed,
// and has no immutable flag), and a cleanup signal to a converter whose reader stopped reading.
#ifndef _WIN32

// What can happen to a row's output folder while the row converts, and the reason its record must give.
struct FolderChange {
    std::string name;
    std::function<std::string(const fs::path& folder)> change; // "" when done, else why it can't be here
    std::function<void(const fs::path& folder)> undo;
    std::string reason; // a regular expression; {pid} is the converter's process id
};

std::ostream& operator<<(std::ostream& os, const FolderChange& c) {
    return os << c.name;
}

// Sets or clears a folder's immutable flag, which holds even for root: "" when done, else why not.
std::string setImmutable(const fs::path& folder, bool immutable) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        if (fd >= 0)
            ::close(fd);
        return "the file system keeps no flags here";
    }
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    const int result = ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    const int error = errno;
    ::close(fd);
    return result == 0 ? "" : "cannot make a folder immutable here: " + std::string(std::strerror(error));
}

class RowModeFolderChange : public testing::TestWithParam<FolderChange> {};

TEST_P(RowModeFolderChange, TheRowsReasonSaysWhatBecameOfItsFolder) {
    const FolderChange& c = GetParam();
    TempDir dir;
    writeFile(dir.file("slow.tga"), noisyTrueColourImage(1024, 1024, 7).build());
    fs::create_directory(dir.path() / "out");
    LiveRows converter(dir, {});
    converter.send({"slow.tga", "out/slow.tiff", {"-c", "zstd", "-l", "22"}});
    ASSERT_TRUE(waitUntil([&] { return anyTemporaryFile(dir.path() / "out"); }));
    if (const std::string problem = c.change(dir.path() / "out"); !problem.empty())
        GTEST_SKIP() << problem;
    const bool finished = converter.waitFor(1, Outcome::Refused);
    c.undo(dir.path() / "out");
    ASSERT_TRUE(finished);
    const ChildProcess::Id pid = converter.pid();
    converter.endInput();
    const ChildResult result = converter.wait();

    EXPECT_EQ(result.exitCode, ExitSomeFailed) << result.err;
    std::string reason = c.reason;
    if (const std::size_t at = reason.find("{pid}"); at != std::string::npos)
        reason.replace(at, 5, std::to_string(pid));
    EXPECT_TRUE(std::regex_match(converter.reasonOf(1), std::regex(reason))) << converter.reasonOf(1);
}

INSTANTIATE_TEST_SUITE_P(
    MidRow, RowModeFolderChange,
    testing::Values(
        FolderChange{"Removed",
                     [](const fs::path& folder) {
                         fs::remove_all(folder);
                         return std::string();
                     },
                     [](const fs::path&) {},
                     "cannot write out/slow.tiff: its folder out was removed during the conversion"},
        FolderChange{
            "MadeImmutable",
            [](const fs::path& folder) {
                if (::geteuid() != 0)
                    return std::string("only root can make a folder immutable");
                return setImmutable(folder, true);
            },
            [](const fs::path& folder) { setImmutable(folder, false); },
            "cannot replace out/slow.tiff: Operation not permitted; its temporary file "
            "out/\\.pellucine-{pid}-[0-9a-f]{16}\\.tmp could not be removed \\(Operation not permitted\\)"}),
    [](const testing::TestParamInfo<FolderChange>& info) { return info.param.name; });

// A pipe whose ends close with it.
struct Pipe {
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2 failed");
        readEnd = fds[0];
        writeEnd = fds[1];
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (readEnd >= 0)
            ::close(std::exchange(readEnd, -1));
    }
    void closeWrite() {
        if (writeEnd >= 0)
            ::close(std::exchange(writeEnd, -1));
    }
    int readEnd = -1;
    int writeEnd = -1;
};

// A reader that stopped reading: standard output a pipe of one page that nobody reads. The converter's
// first record still fits; its second, the news of a result just put in place, blocks the worker with that
// result in its hands. A cleanup signal must end the run at once all the same.
struct StuckCase {
    std::string name;
    int signal;
    bool mainThreadWriting; // a refused row blocks the thread that reads the rows too
};

std::ostream& operator<<(std::ostream& os, const StuckCase& c) {
    return os << c.name;
}

// What the kernel says thread `tid` of `pid` waits in, or "" where it doesn't say.
std::string waitChannel(pid_t pid, pid_t tid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/wchan");
    std::string channel;
    std::getline(file, channel);
    return channel == "0" ? "" : channel;
}

class RowModeStuckOutput : public testing::TestWithParam<StuckCase> {};

TEST_P(RowModeStuckOutput, ACleanupSignalEndsTheRunAtOnce) {
    const StuckCase& c = GetParam();
    TempDir dir;
    writeFile(dir.file("a.tga"), good());
    Pipe in, out;
    const int pipeSize = ::fcntl(out.writeEnd, F_SETPIPE_SZ, 4096);
    ASSERT_GT(pipeSize, 0);
    const std::string firstRecord = "1\0started\0\0"s;
    const std::string filler(static_cast<std::size_t>(pipeSize) - firstRecord.size(), 'f');
    ASSERT_EQ(::write(out.writeEnd, filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
    const std::string folder = dir.path().string();
    ChildProcess converter({PELLUCINE_CONVERT_EXE, "--rows"}, {.beforeExec = [&folder, &in, &out] {
                               if (::dup2(in.readEnd, STDIN_FILENO) < 0 ||
                                   ::dup2(out.writeEnd, STDOUT_FILENO) < 0 || ::chdir(folder.c_str()) != 0)
                                   ::_exit(125);
                           }});
    in.closeRead();
    out.closeWrite();
    const std::string wire = wireOf({{"a.tga", "a.tiff", {}}});
    ASSERT_EQ(::write(in.writeEnd, wire.data(), wire.size()), static_cast<ssize_t>(wire.size()));
    ASSERT_TRUE(waitUntil([&] { return fs::exists(dir.path() / "a.tiff"); }));
    if (c.mainThreadWriting) {
        const std::string refused = wireOf({{"b.tga", "b.tiff", {"-q"}}});
        ASSERT_EQ(::write(in.writeEnd, refused.data(), refused.size()), static_cast<ssize_t>(refused.size()));
        if (!waitChannel(converter.pid(), converter.pid()).empty()) {
            ASSERT_TRUE(waitUntil([&] {
                return waitChannel(converter.pid(), converter.pid()).find("futex") != std::string::npos;
            })) << "the thread reading rows never waited to write its record";
        }
    }

    ::kill(converter.pid(), c.signal);
    const ChildResult result = converter.wait(std::chrono::seconds(5));

    EXPECT_FALSE(result.timedOut) << "still running 5 s after the signal";
    EXPECT_EQ(result.signal, 0) << "ended by the signal, not by the converter";
    EXPECT_EQ(result.exitCode, 128 + c.signal) << result.err;
    EXPECT_FALSE(anyTemporaryFile(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(ReaderStopped, RowModeStuckOutput,
                         testing::Values(StuckCase{"TermWhileAWorkerTells", SIGTERM, false},
                                         StuckCase{"IntWhileAWorkerTells", SIGINT, false},
                                         StuckCase{"HupWhileAWorkerTells", SIGHUP, false},
                                         StuckCase{"TermWhileEveryThreadWrites", SIGTERM, true},
                                         StuckCase{"HupWhileEveryThreadWrites", SIGHUP, true}),
                         [](const testing::TestParamInfo<StuckCase>& info) { return info.param.name; });
#endif

} // namespace
} // namespace pellucine::test
