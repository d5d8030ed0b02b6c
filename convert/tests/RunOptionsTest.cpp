// The options that say how the window writes its results, each through a whole run of the real window.

#include "convert/tests/RunWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <fcntl.h>
#include <sys/stat.h>
#include <tiff.h>
#include <tiffio.h>

#include <functional>
#include <memory>

using namespace run_test;

namespace {

// A check box takes a click on its box or its caption, not on the space beyond.
void clickBox(QAbstractButton& box) {
    // Clicks half the widget's height in from its top-left corner, a point inside the square box
    // at its left edge whatever the widget's width; a box 18 pixels high is clicked at (9, 9).
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.height() / 2, box.height() / 2));
}

using RunOptionsTest = RunWindowTest;

// Pairs a caption in the window's compression list with the libtiff compression tag every result
// must then carry.
struct CompressionCase {
    const char* caption;
    std::uint16_t tag;
};

// Lets the test framework print a case by its caption.
void PrintTo(const CompressionCase& c, std::ostream* out) {
    *out << c.caption;
}

class CompressionRunTest : public RunWindowTest, public testing::WithParamInterface<CompressionCase> {};

// Two inputs, so the chosen compression must hold for each row of the run and not just the first.
TEST_P(CompressionRunTest, WritesEveryResultWithTheChosenCompression) {
    const QString out = file("out");
    ASSERT_TRUE(QDir().mkpath(out));
    addTga("in/a.tga");
    addTga("in/b.tga");
    chooseFolder(out);
    // Chooses by caption rather than by index, so the cases don't depend on the order of the list.
    window().compression().setCurrentIndex(window().compression().findText(GetParam().caption));

    pressButton2();

    EXPECT_TRUE(closingMessage().startsWith("Done."));
    for (const QString& name : {QStringLiteral("a.tiff"), QStringLiteral("b.tiff")}) {
        expectConvertedImage(out + "/" + name);
        // Reads the written file back through libtiff and compares its compression tag with the
        // case's.
        EXPECT_EQ(pellucine::test::readTiff(encodePath(out + "/" + name).toStdString()).compression,
                  GetParam().tag);
    }
    expectAtRest();
}

// The captions double as test names, so each must stay a valid name for the test framework.
INSTANTIATE_TEST_SUITE_P(Compressions, CompressionRunTest,
                         testing::Values(CompressionCase{"None", COMPRESSION_NONE},
                                         CompressionCase{"LZW", COMPRESSION_LZW},
                                         CompressionCase{"Deflate", COMPRESSION_ADOBE_DEFLATE},
                                         CompressionCase{"ZSTD", COMPRESSION_ZSTD},
                                         CompressionCase{"PackBits", COMPRESSION_PACKBITS}),
                         [](const auto& info) { return std::string(info.param.caption); });

// A 2x1 TGA whose pixels are half and wholly transparent.
QByteArray tgaWithAlpha() {
    // Two pixels in one row: the first has alpha 128, the second 255, so each alpha choice has one
    // blended and one untouched pixel to show.
    pellucine::test::TgaBuilder tga;
    tga.width = 2;
    tga.height = 1;
    tga.pixelBits = 32;
    tga.alphaBits = 8;
    // A top-left origin keeps the pixel order in the file the same as the order of samples read
    // back.
    tga.origin = pellucine::test::Origin::TopLeft;
    tga.pixels = {pellucine::test::bgra32(200, 100, 50, 128), pellucine::test::bgra32(10, 20, 30, 255)};
    return bytesOf(tga.build());
}

pellucine::test::TiffImage readBack(const QString& path) {
    return pellucine::test::readTiff(encodePath(path).toStdString());
}

// The unique_ptr closes the file on each return; a file libtiff can't open counts as having no
// profile.
bool carriesColourProfile(const QString& path) {
    const std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(encodePath(path).constData(), "r"),
                                                           TIFFClose);
    std::uint32_t size = 0;
    void* profile = nullptr;
    // Both a present ICC tag and a non-empty profile are needed to count as carrying one.
    return tiff && TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &size, &profile) == 1 && size > 0;
}

void choose(QComboBox& box, const char* caption) {
    const int index = box.findText(caption);
    // Fails the test when the caption isn't in the list, rather than choosing nothing.
    ASSERT_GE(index, 0) << caption;
    box.setCurrentIndex(index);
}

// What a user sets in the group beside "Save Option", and what must be true of the folder "out" then,
// where a.tga's result goes; "out/a.tiff" holds "earlier" before the run.
struct ResultOptionCase {
    const char* name;
    std::function<void(Form1&)> set;
    std::function<void(const QString& out)> check;
    const char* result; // the row's "Result"
};

void PrintTo(const ResultOptionCase& c, std::ostream* out) {
    *out << c.name;
}

class ResultOptionRunTest : public RunWindowTest, public testing::WithParamInterface<ResultOptionCase> {};

// Each case starts with "earlier" already at out/a.tiff, so every option meets a clash over the
// default name.
TEST_P(ResultOptionRunTest, ReachesTheConverterAndTheResult) {
    const QString out = file("out");
    m_files.write("out/a.tiff", "earlier");
    addTga("in/a.tga", tgaWithAlpha());
    chooseFolder(out);
    GetParam().set(window());

    pressButton2();

    EXPECT_TRUE(closingMessage().startsWith("Done."));
    // One input gives one row, so the window's results must be exactly that row's text.
    EXPECT_EQ(window().fileList().results(), QStringList{GetParam().result});
    GetParam().check(out);
    expectAtRest();
}

void expectEarlierKept(const QString& out) {
    QFile earlier(out + "/a.tiff");
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), "earlier");
}

INSTANTIATE_TEST_SUITE_P(
    Choices, ResultOptionRunTest,
    testing::Values(
        ResultOptionCase{"Defaults", [](Form1&) {},
                         [](const QString& out) {
                             // With no options set, the earlier a.tiff is replaced by a real
                             // 2-pixel result whose alpha is kept as an unassociated fourth sample
                             // at 72 per inch, without a profile.
                             const auto tiff = readBack(out + "/a.tiff");
                             EXPECT_EQ(tiff.samplesPerPixel, 4);
                             EXPECT_EQ(tiff.extraSamples, std::vector<std::uint16_t>{EXTRASAMPLE_UNASSALPHA});
                             EXPECT_EQ(tiff.xResolution, 72.0f);
                             EXPECT_FALSE(carriesColourProfile(out + "/a.tiff"));
                         },
                         "Converted"},
        ResultOptionCase{"Resolution", [](Form1& w) { w.resolution().setText("300"); },
                         [](const QString& out) {
                             const auto tiff = readBack(out + "/a.tiff");
                             EXPECT_EQ(tiff.xResolution, 300.0f);
                             EXPECT_EQ(tiff.yResolution, 300.0f);
                             EXPECT_EQ(tiff.resolutionUnit, RESUNIT_INCH);
                         },
                         "Converted"},
        ResultOptionCase{"Premultiplied", [](Form1& w) { choose(w.alpha(), "Premultiplied"); },
                         [](const QString& out) {
                             EXPECT_EQ(readBack(out + "/a.tiff").extraSamples,
                                       std::vector<std::uint16_t>{EXTRASAMPLE_ASSOCALPHA});
                         },
                         "Converted"},
        ResultOptionCase{"Remove", [](Form1& w) { choose(w.alpha(), "Remove"); },
                         [](const QString& out) {
                             // Removing alpha drops the channel without blending: the
                             // half-transparent pixel keeps 200, 100, 50 exactly.
                             const auto tiff = readBack(out + "/a.tiff");
                             EXPECT_EQ(tiff.samplesPerPixel, 3);
                             EXPECT_EQ(tiff.samples, (std::vector<std::uint8_t>{200, 100, 50, 10, 20, 30}));
                         },
                         "Converted"},
        // Half of the first pixel is white now; the opaque one stays as it was.
        ResultOptionCase{
            "FlattenOnWhite", [](Form1& w) { choose(w.alpha(), "Flatten on white"); },
            [](const QString& out) {
                const auto tiff = readBack(out + "/a.tiff");
                ASSERT_EQ(tiff.samplesPerPixel, 3);
                ASSERT_EQ(tiff.samples.size(), 6u);
                // Each channel lands near halfway to white: (200+255)/2 = 227, (100+255)/2 = 177,
                // (50+255)/2 = 152; the tolerance of 2 covers alpha 128 being just over half of
                // 255.
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(tiff.samples[c], (std::array{200, 100, 50}[c] + 255) / 2, 2) << c;
                EXPECT_EQ(std::vector(tiff.samples.begin() + 3, tiff.samples.end()),
                          (std::vector<std::uint8_t>{10, 20, 30}));
            },
            "Converted"},
        ResultOptionCase{"EmbedSrgbProfile", [](Form1& w) { clickBox(w.embedSrgb()); },
                         [](const QString& out) { EXPECT_TRUE(carriesColourProfile(out + "/a.tiff")); },
                         "Converted"},
        ResultOptionCase{"NameSuffixAndTif",
                         [](Form1& w) {
                             // The suffix and extension give a_web.tif, a name that doesn't clash,
                             // so the earlier a.tiff must survive beside it.
                             w.nameSuffix().setText("_web");
                             choose(w.extension(), ".tif");
                         },
                         [](const QString& out) {
                             EXPECT_EQ(readBack(out + "/a_web.tif").width, 2u);
                             expectEarlierKept(out);
                         },
                         "Converted"},
        ResultOptionCase{"SkipWhatIsThere", [](Form1& w) { choose(w.ifExists(), "Skip"); },
                         [](const QString& out) {
                             // Skipping must leave only the earlier file, with no second result
                             // written beside it, and report the row as "Skipped".
                             expectEarlierKept(out);
                             EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{"a.tiff"});
                         },
                         "Skipped"},
        ResultOptionCase{"KeepBoth", [](Form1& w) { choose(w.ifExists(), "Keep both"); },
                         [](const QString& out) {
                             expectEarlierKept(out);
                             // Keeping both writes the new result under a numbered name and leaves
                             // the earlier one as it was.
                             EXPECT_EQ(readBack(out + "/a (2).tiff").width, 2u);
                         },
                         "Converted"}),
    [](const auto& info) { return std::string(info.param.name); });

struct stat statusOf(const QString& path) {
    struct stat status {};
    // Uses EXPECT rather than ASSERT so a failing stat logs the path and still returns, with the
    // zeroed status.
    EXPECT_EQ(::stat(encodePath(path).constData(), &status), 0) << path.toStdString();
    return status;
}

// Compares seconds and nanoseconds, since a rewrite within the same second would still change the
// nanoseconds.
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
    // Clears the first run's messages so the second run's closing message is read on its own.
    dialogs().messages.clear();
    // The stale row's input changes after its output was written.
    const timespec later[2] = {{0, UTIME_OMIT}, {statusOf(out + "/stale.tiff").st_mtim.tv_sec + 10, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, encodePath(stale).constData(), later, 0), 0);
    const struct stat keptBefore = statusOf(out + "/kept.tiff");
    const struct stat staleBefore = statusOf(out + "/stale.tiff");

    // Only the second run skips; the first ran without it to put both outputs in place.
    clickBox(window().skipConverted());
    pressButton2();

    EXPECT_TRUE(closingMessage().startsWith("Done."));
    const struct stat keptAfter = statusOf(out + "/kept.tiff");
    // Same inode and unchanged modification and change times show the up-to-date output was
    // neither rewritten nor touched.
    EXPECT_EQ(keptAfter.st_ino, keptBefore.st_ino);
    EXPECT_TRUE(sameTimes(keptAfter.st_mtim, keptBefore.st_mtim));
    EXPECT_TRUE(sameTimes(keptAfter.st_ctim, keptBefore.st_ctim));
    // A new inode shows the stale output was replaced by a new file rather than left in place.
    EXPECT_NE(statusOf(out + "/stale.tiff").st_ino, staleBefore.st_ino) << "a stale output is replaced";
    expectConvertedImage(out + "/stale.tiff");
    expectAtRest();
}

TEST_F(RunOptionsTest, KeepSubfoldersMirrorsTwoFilesOfOneNameIntoTheChosenFolder) {
    const QString out = file("out");
    ASSERT_TRUE(QDir().mkpath(out));
    // Both inputs share the name x.tga, so without their subfolders the two results would collide
    // in one folder.
    addTga("tree/one/x.tga");
    addTga("tree/two/deeper/x.tga");
    chooseFolder(out);
    clickBox(window().keepSubfolders());
    // Checks the click on the box took effect before the run relies on it.
    ASSERT_TRUE(window().keepSubfolders().isChecked());

    pressButton2();

    EXPECT_TRUE(closingMessage().startsWith("Done."));
    expectConvertedImage(out + "/one/x.tiff");
    expectConvertedImage(out + "/two/deeper/x.tiff");
    // Lists hidden entries too, so any stray file left in the folder fails the test; the folder
    // must hold just the two mirrored subfolders.
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"one", "two"}));
    expectAtRest();
}

} // namespace
