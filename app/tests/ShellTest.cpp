/*
 * Tests three parts of the program's shell: where it looks for its own files, how it loads cursor
 * pictures, and how the progress bar shows text and values. The folder test builds a temporary
 * root holding a bin folder, optionally puts one file or folder beside it, and expects the bin
 * folder itself or root/share/pellucine, in native separators. The cursor tests load the shipped
 * pictures and expect StepFailure for a file that is no picture and for a missing one.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/CursorPicture.h"
#include "app/ProgramFolder.h"
#include "app/ProgressBar.h"
#include "platform/StepFailure.h"

namespace {

struct FolderCase {
    const char* name;
    const char* besideTheExecutable;
    bool isFolder;
    bool executableFolderIsTheProgramFolder;
};

// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(const FolderCase& c, std::ostream* out) {
    *out << c.name;
}

class ProgramFolderTest : public testing::TestWithParam<FolderCase> {};

TEST_P(ProgramFolderTest, IsTheExecutablesFolderOnlyWhenTheProgramFilesAreBesideIt) {
    QTemporaryDir root;
    const QDir bin(root.filePath("bin"));
    QDir().mkpath(bin.path());
    // A null name leaves the bin folder empty, as in the "Nothing" case.
    if (const char* name = GetParam().besideTheExecutable) {
        if (GetParam().isFolder) {
            bin.mkdir(name);
        } else {
            QFile file(bin.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }

    const QString expected = GetParam().executableFolderIsTheProgramFolder
                                 ? bin.absolutePath()
                                 : QDir(root.path()).absoluteFilePath("share/pellucine");
    // The result is compared in native separators, so the expected path is converted the same way.
    EXPECT_EQ(programFolderFor(bin.path()), QDir::toNativeSeparators(expected));
}

INSTANTIATE_TEST_SUITE_P(Layouts, ProgramFolderTest,
                         testing::Values(FolderCase{"Nothing", nullptr, false, false},
                                         FolderCase{"HandPointer", "HAND-M.CUR", false, true},
                                         FolderCase{"DragPointer", "drag.ico", false, true},
                                         FolderCase{"SamplesFolder", "Samples", true, true},
                                         FolderCase{"SomeOtherFile", "README", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CursorPictureTest, TheShippedHandKeepsItsHotspotAtTheFingertip) {
    const QCursor hand = loadCursorPicture(PELLUCINE_RESOURCES_DIR "/HAND-M.CUR");
    EXPECT_EQ(hand.pixmap().size(), QSize(32, 32));
    // The hotspot must stay at (6, 0) in the 32 x 32 picture.
    EXPECT_EQ(hand.hotSpot(), QPoint(6, 0));
}

TEST(CursorPictureTest, TheShippedDragIconLoads) {
    EXPECT_EQ(loadCursorPicture(PELLUCINE_RESOURCES_DIR "/drag.ico").pixmap().size(), QSize(32, 32));
}

TEST(CursorPictureTest, AFileThatIsNoPictureFails) {
    QTemporaryDir folder;
    QFile file(folder.filePath("HAND-M.CUR"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a cursor at all");
    file.close();

    // The try/catch checks the failure's description, which EXPECT_THROW alone could not.
    try {
        loadCursorPicture(file.fileName());
        FAIL() << "no failure";
    } catch (const StepFailure& failure) {
        EXPECT_EQ(failure.description(), "Invalid picture");
    }
    EXPECT_THROW(loadCursorPicture(folder.filePath("missing.cur")), StepFailure);
}

TEST(ProgressBarTest, ShowsItsOwnTextVerbatimAndHoldsFractionsWithinTheRange) {
    ProgressBar bar;
    EXPECT_EQ(bar.progressText(), "Progress Bar");
    EXPECT_EQ(bar.text(), "Progress Bar");

    // A "%p" in the caption, which a QProgressBar format would replace with the percentage, must
    // come through unchanged.
    bar.setProgressText("Processing: 100%p.tga");
    // The fraction is kept as given, while the integer value drops it: 27.5 reads back as 27.5 and
    // value() gives 27.
    bar.setProgressValue(27.5);
    EXPECT_EQ(bar.text(), "Processing: 100%p.tga");
    EXPECT_DOUBLE_EQ(bar.progressValue(), 27.5);
    EXPECT_EQ(bar.value(), 27);

    // A value above the range is held at its top: 100.4 reads back as 100.0.
    bar.setProgressValue(100.4);
    EXPECT_DOUBLE_EQ(bar.progressValue(), 100.0);
    EXPECT_EQ(bar.value(), 100);
}

} // namespace
