/*
 * Tests the decisions a conversion run makes before and after it converts. They cover the
 * command-line options each row carries for an output choice, the progress text and value per row,
 * how planRows turns inputs and an output-path function into per-row plans, and how closingMessage
 * words a run's outcome. Most suites are parameterised: a table of cases goes through one test
 * body, and PrintTo plus a name lambda give each case a readable test name. The link and folder
 * cases build real files, hard links and symlinks in a TempFolder, so planRows sees actual file
 * identity and contents. The last test runs settleRepeatedRows on results before reading the
 * closing message.
 */
#include "convert/RunDecisions.h"
#include "convert/ProcessRunner.h"
#include "platform/StepFailure.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <unistd.h>

using namespace conversion;

namespace {

// One output choice and the exact options expected for it; name also becomes the test's name.
struct ArgumentsCase {
    const char* name;
    output_paths::OutputChoice choice;
    std::vector<std::string> rowOptions;
};

// Found by gtest through argument lookup, so a failing case prints its name instead of raw bytes.
void PrintTo(const ArgumentsCase& c, std::ostream* out) {
    *out << c.name;
}

class RowOptionsTest : public testing::TestWithParam<ArgumentsCase> {};

// rowModeArguments takes no choice, so every instance checks it is the fixed "--rows". rowOptions
// must match the expected vector in order as well as in content.
TEST_P(RowOptionsTest, AreOnlyTheOptionsThatAreNotTheDefaultEveryRowCarries) {
    EXPECT_EQ(rowModeArguments(), QStringList{"--rows"});
    EXPECT_EQ(rowOptions(GetParam().choice), GetParam().rowOptions);
}

using Place = output_paths::OutputChoice::Place;
using output_paths::AlphaMode;
using output_paths::Compression;
using output_paths::Extension;
using output_paths::IfExists;

// The "everything" case fixes the option order: compression, -u, -p, resolution, alpha, srgb.
// Replace gives no --if-exists there, as in "defaults". Case names go through the last lambda into
// test names, so each must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Choices, RowOptionsTest,
    testing::Values(
        ArgumentsCase{"defaults", {}, {}},
        ArgumentsCase{"compressed_and_skipping",
                      {.compression = Compression::Deflate, .skipConverted = true},
                      {"-c", "deflate", "-u"}},
        ArgumentsCase{"subfolders_kept", {.place = Place::ChosenFolder, .keepSubfolders = true}, {"-p"}},
        // Beside its input a result's folder is there already.
        ArgumentsCase{"subfolders_beside_inputs", {.place = Place::BesideInput, .keepSubfolders = true}, {}},
        // The name is the output path's: no word says it.
        ArgumentsCase{"named", {.name = {.suffix = "_x", .extension = Extension::Tif}}, {}},
        // The converter takes -u only with replace: the other two leave every output alone.
        ArgumentsCase{"skipping_and_keeping_both",
                      {.skipConverted = true, .ifExists = IfExists::Rename},
                      {"--if-exists", "rename"}},
        ArgumentsCase{"everything",
                      {.place = Place::ChosenFolder,
                       .keepSubfolders = true,
                       .compression = Compression::Zstd,
                       .skipConverted = true,
                       .resolution = 300,
                       .alpha = AlphaMode::Flatten,
                       .embedSrgb = true,
                       .ifExists = IfExists::Replace},
                      {"-c", "zstd", "-u", "-p", "--resolution", "300", "--alpha", "flatten", "--srgb"}},
        ArgumentsCase{"left_as_they_are",
                      {.alpha = AlphaMode::Associated, .ifExists = IfExists::Skip},
                      {"--alpha", "associated", "--if-exists", "skip"}}),
    [](const testing::TestParamInfo<ArgumentsCase>& info) { return std::string(info.param.name); });

// The second input has a % and "(1 of 2)" in its own name, and these must come out unchanged
// beside the appended "(1 of 1)".
TEST(ProcessingText, NamesTheFileAndHowFarTheRunHasGot) {
    EXPECT_EQ(processingText("/in/a.tga", 3, 500), QString("Processing: a.tga (3 of 500)"));
    EXPECT_EQ(processingText("/in/100%p (1 of 2).tga", 1, 1),
              QString("Processing: 100%p (1 of 2).tga (1 of 1)"));
}

// The value is row times 100 over the total: 1 of 4 gives 25 and 1 of 3 about 33.333. A total of 0
// must throw StepFailure rather than divide.
TEST(ProgressValue, IsTheShareOfRowsStartedCountingTheCurrentOne) {
    EXPECT_DOUBLE_EQ(progressValue(1, 4), 25.0);
    EXPECT_DOUBLE_EQ(progressValue(4, 4), 100.0);
    EXPECT_NEAR(progressValue(1, 3), 33.333, 0.001);
    EXPECT_THROW(progressValue(1, 0), StepFailure);
}

// Rows through links: each row with an output of its own gets it; a row whose output an earlier row
// already makes from the same file is converted once; rows of other files meeting at one output, or a
// result that would replace a listed file, are refused.
struct LinkCase {
    const char* name;
    // Paths are joined onto the TempFolder, so cases stay independent of where it lies.
    std::vector<const char*> rows; // relative to the test's folder
    bool intoOneFolder;
    // Rows count from 1 here. In SameTextTwice, {0, 1} means row 2 is converted by row 1.
    std::vector<int> sameAs;   // by row: the earlier row that converts it, or 0
    std::vector<bool> refused; // by row
};

void PrintTo(const LinkCase& c, std::ostream* out) {
    *out << c.name;
}

class LinkRowsTest : public testing::TestWithParam<LinkCase> {};

// Rows name in/a.tga, its hard link in/b.tga, its symlink in/c.tga, or the hard link other/a.tga,
// so all four are one file under different paths.
TEST_P(LinkRowsTest, ConvertsEachOutputOnceAndEveryRowWithAnOutputOfItsOwn) {
    const LinkCase& c = GetParam();
    TempFolder files;
    const QString a = files.file("in/a.tga");
    // ::link returns 0 on success; ASSERT stops the case if the hard link can't be made.
    ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(files.path("in/b.tga")).constData()),
              0);
    files.link("in/c.tga", "a.tga");
    files.folder("other");
    ASSERT_EQ(
        ::link(QFile::encodeName(a).constData(), QFile::encodeName(files.path("other/a.tga")).constData()),
        0);
    QStringList inputs;
    for (const char* row : c.rows)
        inputs.append(files.path(row));
    const QString out = files.folder("out");
    // Beside the input, chopped(4) drops ".tga", so in/b.tga gets in/b.tiff. Into one folder only
    // the stem counts, so in/a.tga and other/a.tga both give out/a.tiff.
    const auto outputPathFor = [&](const QString& input) -> std::optional<QString> {
        return c.intoOneFolder ? out + "/" + QFileInfo(input).completeBaseName() + ".tiff"
                               : input.chopped(4) + ".tiff";
    };

    const std::vector<RowPlan> plans = planRows(inputs, outputPathFor);

    ASSERT_EQ(plans.size(), c.rows.size());
    for (std::size_t row = 0; row < plans.size(); ++row) {
        SCOPED_TRACE(c.rows[row]);
        // The row keeps its own input and output even when it repeats or is refused.
        EXPECT_EQ(plans[row].input, inputs[static_cast<qsizetype>(row)]);
        EXPECT_EQ(plans[row].output, *outputPathFor(inputs[static_cast<qsizetype>(row)]));
        EXPECT_EQ(plans[row].sameAs, c.sameAs[row]);
        // The refusal is streamed so a wrong refusal shows its reason.
        EXPECT_EQ(!plans[row].refusal.isEmpty(), c.refused[row]) << plans[row].refusal.toStdString();
        // converts() must hold exactly for rows that are neither repeats nor refused.
        EXPECT_EQ(plans[row].converts(), c.sameAs[row] == 0 && !c.refused[row]);
    }
}

// A hard link or symlink beside its input has an output of its own (in/b.tiff, in/c.tiff), so it
// converts again with sameAs 0. Only a shared output from the same file makes a repeat.
INSTANTIATE_TEST_SUITE_P(
    Links, LinkRowsTest,
    testing::Values(
        LinkCase{"SameTextTwice", {"in/a.tga", "in/a.tga"}, false, {0, 1}, {false, false}},
        LinkCase{"HardLinkBesideItsInput", {"in/a.tga", "in/b.tga"}, false, {0, 0}, {false, false}},
        LinkCase{"SymlinkBesideItsInput", {"in/a.tga", "in/c.tga"}, false, {0, 0}, {false, false}},
        LinkCase{"HardLinkAndSymlinkIntoOneFolder",
                 {"in/a.tga", "in/b.tga", "in/c.tga"},
                 true,
                 {0, 0, 0},
                 {false, false, false}},
        // other/a.tga is the same file as in/a.tga, and its result in one folder is the same output.
        LinkCase{"LinkOfTheSameNameIntoOneFolder", {"in/a.tga", "other/a.tga"}, true, {0, 1}, {false, false}},
        LinkCase{"SameTextTwiceIntoOneFolder",
                 {"in/a.tga", "in/a.tga", "in/b.tga"},
                 true,
                 {0, 1, 0},
                 {false, false, false}}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// A folder given whole lists whatever it holds. A file that is no TGA is refused for what it is before
// outputs are shared out, so it never keeps a TGA from its result, in either order of the listing; a TGA
// under another name is a TGA, and every rule between TGAs holds.
struct FolderCase {
    const char* name;
    // Kind chooses the contents through bytesOfKind; the name's extension is set separately so a
    // TGA can be misnamed.
    std::vector<std::pair<const char*, const char*>> files; // name and kind, in the listing's order
    // A row whose entry is "collision" expects the reason built from its output and row 1's input.
    std::vector<const char*> refusals;                      // by row; empty when the row converts
};

void PrintTo(const FolderCase& c, std::ostream* out) {
    *out << c.name;
}

// Each literal with NUL bytes is given its length, since otherwise the first NUL would end the
// array. Any kind other than the three named gives plain text.
QByteArray bytesOfKind(const QByteArray& kind) {
    const QByteArray padding(40, '\x07');
    if (kind == "tga") // a true-colour header of 1 x 1 and its pixel
        return QByteArray("\0\0\x02\0\0\0\0\0\0\0\0\0\x01\0\x01\0\x18\0\x01\x02\x03", 21);
    if (kind == "png")
        return QByteArray("\x89PNG\r\n\x1A\n") + padding;
    if (kind == "tiff")
        return QByteArray("II*\0\x08\0\0\0", 8) + padding;
    return "# Textures\n\nEvery texture of the level, as TGA.\n";
}

class FolderRowsTest : public testing::TestWithParam<FolderCase> {};

TEST_P(FolderRowsTest, NoFileThatIsNoTgaKeepsATgaFromItsResult) {
    const FolderCase& c = GetParam();
    TempFolder files;
    QStringList inputs;
    for (const auto& [name, kind] : c.files)
        inputs.append(files.write(name, bytesOfKind(kind)));
    // Every output is the input's folder plus its stem and ".tiff", so x.tga, x.png and x.tiff all
    // aim at x.tiff.
    const std::vector<RowPlan> plans = planRows(inputs, [](const QString& input) {
        return std::optional(QFileInfo(input).path() + "/" + QFileInfo(input).completeBaseName() + ".tiff");
    });
    ASSERT_EQ(plans.size(), c.refusals.size());
    for (std::size_t row = 0; row < plans.size(); ++row) {
        SCOPED_TRACE(c.files[row].first);
        QString expected = QString::fromUtf8(c.refusals[row]);
        // In MisnamedTgaBesideATga, x.png holds a TGA and comes first, so x.tga at the same output
        // is refused against it.
        if (expected == "collision")
            expected = collisionReason(plans[row].output, inputs[0]);
        EXPECT_EQ(plans[row].refusal, expected);
    }
}

// Each pair lists one folder in both orders. Whichever comes first, the non-TGA is refused for its
// kind and the TGA still converts, so x.tiff never counts as taken by a refused file.
INSTANTIATE_TEST_SUITE_P(
    Folders, FolderRowsTest,
    testing::Values(
        FolderCase{
            "TgaThenPngOfOneStem", {{"x.tga", "tga"}, {"x.png", "png"}}, {"", "a PNG image, not a TGA"}},
        FolderCase{
            "PngThenTgaOfOneStem", {{"x.png", "png"}, {"x.tga", "tga"}}, {"a PNG image, not a TGA", ""}},
        FolderCase{
            "EarlierResultThenTga", {{"x.tiff", "tiff"}, {"x.tga", "tga"}}, {"a TIFF image, not a TGA", ""}},
        FolderCase{
            "TgaThenEarlierResult", {{"x.tga", "tga"}, {"x.tiff", "tiff"}}, {"", "a TIFF image, not a TGA"}},
        FolderCase{"TextFile", {{"README.md", "text"}, {"x.tga", "tga"}}, {"not a TGA", ""}},
        FolderCase{"MisnamedTga", {{"x.png", "tga"}}, {""}},
        FolderCase{"MisnamedTgaBesideATga", {{"x.png", "tga"}, {"x.tga", "tga"}}, {"", "collision"}}),
    [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

TEST(PlanRows, RefusesAnOtherFilesResultAtTheSameOutputAndAResultOverAListedTga) {
    TempFolder files;
    const QString first = files.file("one/x.tga");
    const QString second = files.file("two/x.tga");
    const QString listedTiff = files.write("one/y.tiff", bytesOfKind("tga"));
    const QString y = files.file("one/y.tga");
    const std::vector<RowPlan> plans = planRows({first, second, listedTiff, y}, [&](const QString& input) {
        return std::optional<QString>(QFileInfo(input).path().replace("two", "one") + "/" +
                                      QFileInfo(input).completeBaseName() + ".tiff");
    });
    EXPECT_TRUE(plans[0].converts());
    EXPECT_EQ(plans[1].refusal, collisionReason(plans[1].output, first));
    EXPECT_EQ(plans[3].refusal, listedInputReason(listedTiff));
    // An output function that gives nothing makes the row refused with noOutputOptionReason.
    EXPECT_EQ(planRows({first}, [](const QString&) { return std::optional<QString>(); })[0].refusal,
              noOutputOptionReason());
}

// Rows 1 to count, named /in/<n>.tga and numbered n. Odd rows get "bad header" and even rows an
// empty reason, which checks that a failure without a reason prints as the bare path.
std::vector<RowFailure> failuresNamed(int count) {
    std::vector<RowFailure> failures;
    for (int i = 1; i <= count; ++i)
        failures.push_back(
            {QStringLiteral("/in/%1.tga").arg(i), i % 2 ? QStringLiteral("bad header") : QString(), i});
    // Outcomes come in the order rows finish.
    std::reverse(failures.begin(), failures.end());
    return failures;
}

// The defaults describe a run that was not stopped, had no interruption, and did not skip
// up-to-date files.
RunOutcome outcome(int files, int converted, std::vector<RowFailure> failures, bool stopped = false,
                   const char* interruption = "", int upToDate = 0, bool skipping = false) {
    RunOutcome outcome;
    outcome.files = files;
    outcome.converted = converted;
    outcome.upToDate = upToDate;
    outcome.upToDateApplies = skipping;
    outcome.stopped = stopped;
    outcome.interruption = QString::fromUtf8(interruption);
    outcome.failures = std::move(failures);
    return outcome;
}

struct ClosingCase {
    const char* name;
    RunOutcome outcome;
    QString expected;
    // How many failures the details must name, from /in/1.tga on; 0 expects an empty details
    // string.
    int detailLines;
};

void PrintTo(const ClosingCase& c, std::ostream* out) {
    *out << c.name;
}

class ClosingMessageTest : public testing::TestWithParam<ClosingCase> {};

TEST_P(ClosingMessageTest, SaysHowTheRunEndedThenWhatWentWrongWithEveryFailureInTheDetails) {
    const ClosingMessage message = closingMessage(GetParam().outcome);
    EXPECT_EQ(message.text, GetParam().expected);
    QStringList expectedDetails;
    for (int row = 1; row <= GetParam().detailLines; ++row)
        expectedDetails.append(QStringLiteral("/in/%1.tga").arg(row) + (row % 2 ? ": bad header" : ""));
    // Details carry every failure, one per line with a trailing newline; with no failures they are
    // an empty QString.
    EXPECT_EQ(message.details, GetParam().detailLines == 0 ? QString() : expectedDetails.join('\n') + '\n');
}

// The first ten failures named in row order, then the count of the rest.
QString firstTenOfThirteen() {
    // 27 converted and 13 failed out of 40. The message names rows 1 to 10 and leaves 3 for the
    // details.
    QString message = "27 of 40 files converted, 13 could not be converted:";
    for (int row = 1; row <= 10; ++row)
        message += QStringLiteral("\n/in/%1.tga").arg(row) + (row % 2 ? ": bad header" : "");
    return message + "\nand 3 more, every one in the details";
}

// The cases show "Done." only for a run with no failure and no interruption, and "Stopped." for a
// stopped run. An interruption gives "No file was converted:" when none converted and "Stopped:"
// otherwise. A single file takes "file".
INSTANTIATE_TEST_SUITE_P(
    Runs, ClosingMessageTest,
    testing::Values(
        ClosingCase{"every_file_converted", outcome(3, 3, {}), "Done.\n3 of 3 files converted.", 0},
        ClosingCase{"the_one_file_converted", outcome(1, 1, {}), "Done.\n1 of 1 file converted.", 0},
        // Up to date is counted when Skip was on, even at 0, and only then.
        ClosingCase{"skipping_none_up_to_date", outcome(3, 3, {}, false, "", 0, true),
                    "Done.\n3 of 3 files converted, 0 up to date.", 0},
        ClosingCase{"some_up_to_date", outcome(5, 2, {}, false, "", 3, true),
                    "Done.\n2 of 5 files converted, 3 up to date.", 0},
        ClosingCase{"failures_with_and_without_reasons", outcome(5, 2, failuresNamed(2), false, "", 1, true),
                    "2 of 5 files converted, 1 up to date, 2 could not be converted:\n/in/1.tga: bad header\n"
                    "/in/2.tga",
                    2},
        ClosingCase{"the_one_file_failed", outcome(1, 0, failuresNamed(1)),
                    "0 of 1 file converted, 1 could not be converted:\n/in/1.tga: bad header", 1},
        ClosingCase{"stopped", outcome(500, 3, {}, true), "Stopped.\n3 of 500 files converted.", 0},
        ClosingCase{"stopped_after_a_failure", outcome(10, 2, failuresNamed(1), true),
                    "Stopped.\n2 of 10 files converted, 1 could not be converted:\n/in/1.tga: bad header", 1},
        ClosingCase{"more_than_ten_failures", outcome(40, 27, failuresNamed(13)), firstTenOfThirteen(), 13},
        ClosingCase{"nothing_could_start", outcome(4, 0, {}, false, "the converter could not be prepared."),
                    "No file was converted: the converter could not be prepared.", 0},
        ClosingCase{"could_not_go_on", outcome(40, 3, failuresNamed(1), false, "the converter was lost."),
                    "Stopped: the converter was lost.\n3 of 40 files converted, 1 could not be converted:\n"
                    "/in/1.tga: bad header",
                    1}),
    [](const testing::TestParamInfo<ClosingCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A row listed twice shares what became of the row that converted it: counted as repeated when that
// row converted, failed with that row's reason when it did not, and left out when that row never ran.
TEST(SettleRepeatedRows, ARepeatFailsWhenItsFirstRowFailed) {
    using pellucine::rows::Outcome;
    // Every plan shares /out/x.tiff; sameAs names the earlier row by its 1-based number.
    const auto plan = [](const char* input, int sameAs) {
        return RowPlan{.input = input, .output = "/out/x.tiff", .sameAs = sameAs, .refusal = {}};
    };
    // Pairs by file: a converted, so row 2 is a repeat. b failed as Malformed, so row 4 fails with
    // row 3's reason. c never ran, so row 6 is left out.
    const std::vector<RowPlan> plans{plan("/in/a.tga", 0), plan("/in/a.tga", 1), plan("/in/b.tga", 0),
                                     plan("/in/b.tga", 3), plan("/in/c.tga", 0), plan("/in/c.tga", 5)};
    const std::vector<RowResult> results{Outcome::Converted, std::nullopt, Outcome::Malformed,
                                         std::nullopt,       std::nullopt, std::nullopt};
    // The run already holds b's failure at row 3, in the same shape failuresNamed builds.
    RunOutcome run = outcome(6, 1, {{"/in/b.tga", "bad header", 3}}, true);
    // Left-behind temporary files follow the failures after a blank line.
    run.leftBehind = {"/out/.pellucine-77-ab.tmp: Operation not permitted"};

    settleRepeatedRows(plans, results, run);

    // Only row 2 counts as repeated. Row 4 counts as a failure and row 6 as nothing.
    EXPECT_EQ(run.repeated, 1);
    // "2 could not be converted" counts rows 3 and 4. Row 2 is still named, with sameAsReason(1),
    // in the same list.
    EXPECT_EQ(closingMessage(run).text,
              "Stopped.\n1 of 6 files converted, 1 listed more than once, 2 could not be converted:\n"
              "/in/a.tga: " +
                  sameAsReason(1) +
                  "\n/in/b.tga: bad header\n/in/b.tga: " + sameAsFailedReason(3, "bad header") +
                  "\n\nThese temporary files could not be removed:\n"
                  "/out/.pellucine-77-ab.tmp: Operation not permitted");
    // The reason spells out the earlier row's number and its own failure reason.
    EXPECT_EQ(sameAsFailedReason(3, "bad header"),
              "not converted: listed more than once, and row 3, the same file, failed: bad header");
}

} // namespace
