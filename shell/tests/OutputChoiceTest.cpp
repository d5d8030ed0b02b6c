/*
 * Tests how output paths and setting words are worked out. The path rows cover the chosen-folder
 * and beside-input places, including a folder with a final or doubled separator, and names with
 * several dots, a leading dot or no extension. The mirroring rows check commonFolderOf and the
 * subfolder each result lands in. The last tests cover the suffix and extension, the compression
 * word round trip and the range of resolution texts.
 */
#include "shell/OutputChoice.h"
#include "tests/support/QStringPrinting.h"

#include <gtest/gtest.h>

using namespace output_paths;

namespace {

// Each row holds the chosen folder text, the input, and the expected path in that folder and
// beside the input.
struct OutputCase {
    const char* folderText;
    const char* input;
    const char* inFolder;
    const char* besideInput;
};

class OutputPathTest : public testing::TestWithParam<OutputCase> {};

TEST_P(OutputPathTest, NamesTheStemWithTiffInTheChosenPlace) {
    const OutputCase& c = GetParam();
    EXPECT_EQ(outputPathInFolder(c.folderText, c.input), QString(c.inFolder));
    EXPECT_EQ(outputPathBesideInput(c.input), QString(c.besideInput));
    using Place = OutputChoice::Place;
    // OutputChoice is built positionally from place and folderText, its first two fields. Every
    // other field keeps its default, so the name ends in plain ".tiff" and subfolders are off.
    EXPECT_EQ(OutputChoice({Place::ChosenFolder, c.folderText}).outputPathFor(c.input), QString(c.inFolder));
    EXPECT_EQ(OutputChoice({Place::BesideInput, c.folderText}).outputPathFor(c.input),
              QString(c.besideInput));
    // With no place chosen there is no path, whatever the folder text.
    EXPECT_EQ(OutputChoice({Place::None, c.folderText}).outputPathFor(c.input), std::nullopt);
}

// The "x.TGA" row shows that the extension is dropped regardless of case. In "/in/.tga" a leading
// dot is no extension, so the whole name is the stem.
INSTANTIATE_TEST_SUITE_P(
    Rows, OutputPathTest,
    testing::Values(OutputCase{"/out/", "/in/a.b.tga", "/out/a.b.tiff", "/in/a.b.tiff"},
                    OutputCase{"/out", "/in/photo.tga", "/out/photo.tiff", "/in/photo.tiff"},
                    OutputCase{"/out//deep/", "/in/x.TGA", "/out/deep/x.tiff", "/in/x.tiff"},
                    OutputCase{"/out", "/in/.tga", "/out/.tga.tiff", "/in/.tga.tiff"},
                    OutputCase{"/out", "/in/noext", "/out/noext.tiff", "/in/noext.tiff"}));

} // namespace

namespace {

// outputs lines up with inputs row by row.
struct MirrorCase {
    const char* name;
    std::vector<QString> inputs;
    const char* common;
    std::vector<QString> outputs; // under /out, by row
};

void PrintTo(const MirrorCase& c, std::ostream* out) {
    *out << c.name;
}

class KeepSubfoldersTest : public testing::TestWithParam<MirrorCase> {};

TEST_P(KeepSubfoldersTest, MirrorsEachRowBelowTheDeepestFolderHoldingThemAll) {
    const MirrorCase& c = GetParam();
    // The vector is copied into a QStringList, the type that commonFolderOf and forRows take.
    const QStringList inputs(c.inputs.begin(), c.inputs.end());
    EXPECT_EQ(commonFolderOf(inputs), QString(c.common));
    // forRows runs on the new choice so that mirroredFrom is set before any outputPathFor.
    const OutputChoice choice = OutputChoice{.place = OutputChoice::Place::ChosenFolder,
                                             .folderText = "/out/",
                                             .keepSubfolders = true}
                                    .forRows(inputs);
    for (std::size_t row = 0; row < c.inputs.size(); ++row)
        EXPECT_EQ(choice.outputPathFor(c.inputs[row]), c.outputs[row]) << c.inputs[row].toStdString();
}

// In the prefix case, "/t/ab" and "/t/abc" meet at "/t" because parts compare whole. In the
// relative case the rows share nothing: "../x.tga" climbs out, so its result goes straight into
// /out, while "a/y.tga" keeps "a".
INSTANTIATE_TEST_SUITE_P(
    Trees, KeepSubfoldersTest,
    testing::Values(
        MirrorCase{
            "SameNameInTwoFolders", {"/t/a/x.tga", "/t/b/x.tga"}, "/t", {"/out/a/x.tiff", "/out/b/x.tiff"}},
        MirrorCase{"OneFolderOnly", {"/t/a/x.tga", "/t/a/y.tga"}, "/t/a", {"/out/x.tiff", "/out/y.tiff"}},
        MirrorCase{
            "OneRowAboveTheOthers", {"/t/x.tga", "/t/a/b/y.tga"}, "/t", {"/out/x.tiff", "/out/a/b/y.tiff"}},
        MirrorCase{"FoldersThatShareAPrefixOfTheirName",
                   {"/t/ab/x.tga", "/t/abc/x.tga"},
                   "/t",
                   {"/out/ab/x.tiff", "/out/abc/x.tiff"}},
        MirrorCase{"OnlyTheRootInCommon", {"/a/x.tga", "/b/x.tga"}, "/", {"/out/a/x.tiff", "/out/b/x.tiff"}},
        MirrorCase{
            "DotsResolved", {"/t/a/../b/x.tga", "/t/c/./y.tga"}, "/t", {"/out/b/x.tiff", "/out/c/y.tiff"}},
        MirrorCase{"RelativeRowsThatClimbStayInTheFolder",
                   {"../x.tga", "a/y.tga"},
                   "",
                   {"/out/x.tiff", "/out/a/y.tiff"}}));

TEST(OutputChoiceTest, KeepsSubfoldersOnlyInTheChosenFolderAndNamesEachMethodByTheConvertersWord) {
    using Place = OutputChoice::Place;
    const QStringList inputs{"/t/a/x.tga", "/t/b/x.tga"};
    // keepSubfolders is set, but the place is BesideInput, so the result stays beside its input in
    // "/t/a".
    const OutputChoice beside =
        OutputChoice{.place = Place::BesideInput, .keepSubfolders = true}.forRows(inputs);
    EXPECT_EQ(beside.outputPathFor(inputs[0]), QString("/t/a/x.tiff"));
    // Every method's word must map back to the same compression.
    for (const pellucine::CompressionMethod& method : pellucine::compressionMethods)
        EXPECT_EQ(compressionOf(wordOf(method.compression)), method.compression);
    EXPECT_EQ(wordOf(Compression::Deflate), QString("deflate"));
    EXPECT_EQ(compressionOf("jpeg"), std::nullopt);
    EXPECT_EQ(compressionOf("LZW"), std::nullopt) << "a stored word is the converter's own spelling";
}

// Every place names its result from the stem, the suffix and the extension, so that a run's checks of
// its outputs see the names the converter writes.
TEST(OutputChoiceTest, NamesEachResultWithTheSuffixAndTheExtensionWhereverItGoes) {
    using Place = OutputChoice::Place;
    const ResultName name{.suffix = "_web", .extension = Extension::Tif};
    const QStringList inputs{"/t/a/x.tga", "/t/b/y.TGA"};
    // Each case is one place. forRows runs inside the loop, so the mirrored case gets its common
    // folder "/t", and "y.TGA" loses its extension as "x.tga" does.
    const std::pair<OutputChoice, QStringList> cases[] = {
        {{.place = Place::ChosenFolder, .folderText = "/out", .name = name},
         {"/out/x_web.tif", "/out/y_web.tif"}},
        {{.place = Place::ChosenFolder, .folderText = "/out", .keepSubfolders = true, .name = name},
         {"/out/a/x_web.tif", "/out/b/y_web.tif"}},
        {{.place = Place::BesideInput, .name = name}, {"/t/a/x_web.tif", "/t/b/y_web.tif"}},
    };
    for (const auto& [choice, outputs] : cases)
        for (qsizetype row = 0; row < inputs.size(); ++row)
            EXPECT_EQ(choice.forRows(inputs).outputPathFor(inputs[row]), outputs[row]);
    // Either separator is rejected, while spaces and brackets are fine.
    EXPECT_FALSE(isNameSuffix("a/b"));
    EXPECT_FALSE(isNameSuffix("a\\b"));
    EXPECT_TRUE(isNameSuffix(" (print)"));
}

TEST(OutputChoiceTest, TakesAResolutionTheConverterTakesAsAWholeNumber) {
    // Covers both bounds and one past the top, plus zero, a sign, a decimal point, a leading space
    // and empty text, each of which gives nothing.
    for (const auto& [text, ppi] :
         std::initializer_list<std::pair<QString, std::optional<int>>>{{"1", 1},
                                                                       {"300", 300},
                                                                       {"1000000", 1'000'000},
                                                                       {"0", {}},
                                                                       {"1000001", {}},
                                                                       {"-5", {}},
                                                                       {"72.5", {}},
                                                                       {" 72", {}},
                                                                       {"", {}}})
        EXPECT_EQ(resolutionOf(text), ppi) << text.toStdString();
}

} // namespace
