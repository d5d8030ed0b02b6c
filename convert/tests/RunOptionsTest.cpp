// The options that say how the window writes its results, each through a whole run of the real window.

#include "convert/tests/RunWindow.h"

#include <QCheckBox>
#include <QComboBox>

#include <fcntl.h>
#include <sys/stat.h>
#include <tiff.h>

using namespace run_test;

namespace {

// A check box takes a click on its box or its caption, not on the space beyond.
void clickBox(QAbstractButton& box) {
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.height() / 2, box.height() / 2));
}

using RunOptionsTest = RunWindowTest;

struct CompressionCase {
    const char* caption;
    std::uint16_t tag;
};

void PrintTo(const CompressionCase& c, std::ostream* out) {
    *out << c.caption;
}

class CompressionRunTest : public RunWindowTest, public testing::WithParamInterface<CompressionCase> {};

TEST_P(CompressionRunTest, WritesEveryResultWithTheChosenCompression) {
    const QString out = file("out");
    ASSERT_TRUE(QDir().mkpath(out));
    addTga("in/a.tga");
    addTga("in/b.tga");
    chooseFolder(out);
    window().compression().setCurrentIndex(window().compression().findText(GetParam().caption));

    pressButton2();

    EXPECT_TRUE(closingMessage().startsWith("Done."));
    for (const QString& name : {QStringLiteral("a.tiff"), QStringLiteral("b.tiff")}) {
        expectConvertedImage(out + "/" + name);
        EXPECT_EQ(pellucine::test::readTiff(encodePath(out + "/" + name).toStdString()).compression,
                  GetParam().tag);
    }
    expectAtRest();
}

INSTANTIATE_TEST_SUITE_P(Compressions, CompressionRunTest,
                         testing::Values(CompressionCase{"None", COMPRESSION_NONE},
                                         CompressionCase{"LZW", COMPRESSION_LZW},
                                         CompressionCase{"Deflate", COMPRESSION_ADOBE_DEFLATE},
                                         CompressionCase{"ZSTD", COMPRESSION_ZSTD},
                                         CompressionCase{"PackBits", COMPRESSION_PACKBITS}),
                         [](const auto& info) { return std::string(info.param.caption); });

struct stat statusOf(const QString& path) {
    struct stat status {};
    EXPECT_EQ(::stat(encodePath(path).constData(), &status), 0) << path.toStdString();
    return status;
}

bool sameTimes(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

TEST_F(RunOptionsTest, SkipLeavesAnOutputThatIsUpToDateUntouchedAndConvertsAStaleOne) {
    const QString out = file("out");
    ASSERT_TRUE(QDir().mkpath(out));
    addTga("in/kept.tga");
    const QString stale = addTga("in/stale.tga");
    chooseFolder(out);
    pressButton2();
    ASSERT_TRUE(closingMessage().startsWith("Done."));
    dialogs().messages.clear();
    // The stale row's input changes after its output was written.
    const timespec later[2] = {{0, UTIME_OMIT}, {statusOf(out + "/stale.tiff").st_mtim.tv_sec + 10, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, encodePath(stale).constData(), later, 0), 0);
    const struct stat keptBefore = statusOf(out + "/kept.tiff");
    const struct stat staleBefore = statusOf(out + "/stale.tiff");

    clickBox(window().skipConverted());
    pressButton2();

    EXPECT_TRUE(closingMessage().startsWith("Done."));
    const struct stat keptAfter = statusOf(out + "/kept.tiff");
    EXPECT_EQ(keptAfter.st_ino, keptBefore.st_ino);
    EXPECT_TRUE(sameTimes(keptAfter.st_mtim, keptBefore.st_mtim));
    EXPECT_TRUE(sameTimes(keptAfter.st_ctim, keptBefore.st_ctim));
    EXPECT_NE(statusOf(out + "/stale.tiff").st_ino, staleBefore.st_ino) << "a stale output is replaced";
    expectConvertedImage(out + "/stale.tiff");
    expectAtRest();
}

TEST_F(RunOptionsTest, KeepSubfoldersMirrorsTwoFilesOfOneNameIntoTheChosenFolder) {
    const QString out = file("out");
    ASSERT_TRUE(QDir().mkpath(out));
    addTga("tree/one/x.tga");
    addTga("tree/two/deeper/x.tga");
    chooseFolder(out);
    clickBox(window().keepSubfolders());
    ASSERT_TRUE(window().keepSubfolders().isChecked());

    pressButton2();

    EXPECT_TRUE(closingMessage().startsWith("Done."));
    expectConvertedImage(out + "/one/x.tiff");
    expectConvertedImage(out + "/two/deeper/x.tiff");
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"one", "two"}));
    expectAtRest();
}

} // namespace
