// Stopping a run from the window: the button, Escape, and what is left afterwards.

#include "convert/tests/RunWindow.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>

using namespace std::chrono_literals;
using namespace run_test;

namespace {

QStringList leftoverTemporaryFiles(const QString& folder) {
    return QDir(folder).entryList({".pellucine-*.tmp"}, QDir::Files | QDir::Hidden);
}

// An uncompressed 32-bit TGA large enough that converting it takes a while.
QByteArray largeTgaFile() {
    pellucine::test::TgaBuilder tga;
    tga.pixelBits = 32;
    tga.alphaBits = 8;
    tga.width = 4096;
    tga.height = 4096;
    tga.pixels.assign(std::size_t{tga.width} * tga.height, pellucine::test::bgra32(10, 200, 30, 255));
    return bytesOf(tga.build());
}

// A stop pressed a moment after Start: with a desktop whose double-click interval is that short, the
// press is a stop and not the second half of a double-click on Start.
class StopRunTest : public RunWindowTest {
protected:
    ScopedDoubleClickInterval m_doubleClick{0};
};

TEST_F(StopRunTest, StopsBetweenRowsAndCountsWhatWasConverted) {
    const QString out = file("out");
    ASSERT_TRUE(QDir().mkpath(out));
    for (int row = 1; row <= 30; ++row)
        addTga(QStringLiteral("in/%1.tga").arg(row, 2, 10, QLatin1Char('0')));
    chooseFolder(out);
    // The bar moves to a row's share just before the row starts: the stop comes then, at row 5.
    QObject::connect(&window().progressBar1(), &QProgressBar::valueChanged, &window(), [&](int value) {
        if (value == 5 * 100 / 30 && window().pushButton2().text() == "Stop Converting")
            pressButton2();
    });

    pressButton2();

    EXPECT_EQ(closingMessage(), QString("Stopped.\n\n4 of 30 files were converted."));
    QStringList converted;
    for (int row = 1; row <= 4; ++row) {
        converted.append(QStringLiteral("%1.tiff").arg(row, 2, 10, QLatin1Char('0')));
        expectConvertedImage(out + "/" + converted.back());
    }
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), converted);
    expectAtRest();
}

TEST_F(StopRunTest, StopsTheRunningConverterWhichLeavesTheOldResultAndNoTemporaryFile) {
    const QString out = file("out");
    addTga("in/a.tga");
    addTga("in/large.tga", largeTgaFile());
    addTga("in/c.tga");
    const QString old = m_files.write("out/large.tiff", "the result of an earlier run");
    chooseFolder(out);
    // The stop comes while the converter writes its temporary file.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &window(), [&] {
        if (!leftoverTemporaryFiles(out).isEmpty() && window().pushButton2().text() == "Stop Converting") {
            watch.stop();
            pressButton2();
        }
    });
    watch.start(0);

    pressButton2();

    EXPECT_FALSE(watch.isActive()) << "the converter was never seen writing";
    EXPECT_EQ(closingMessage(), QString("Stopped.\n\n1 of 3 files were converted."));
    EXPECT_EQ(leftoverTemporaryFiles(out), QStringList());
    QFile kept(old);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the result of an earlier run");
    expectConvertedImage(out + "/a.tiff");
    EXPECT_FALSE(QFile::exists(out + "/c.tiff"));
    expectAtRest();
}

// A stand-in converter that neither ends nor heeds a request to end.
class HangingConverterTest : public StopRunTest {
protected:
    HangingConverterTest() {
        m_started.converter = [] { return QByteArray("#!/bin/sh\ntrap '' TERM\nsleep 1000\n"); };
    }
};

TEST_F(HangingConverterTest, IsEndedWithinTheGraceAndTheButtonStaysPressableMeanwhile) {
    addTga("in/a.tga");
    addTga("in/b.tga");
    chooseBesideInput();
    QElapsedTimer sinceStop;
    // Once the converter runs: the window is busy, but the button that stops it is not.
    QObject::connect(&window().progressBar1(), &ProgressBar::progressTextChanged, &window(),
                     [&](const QString& text) {
                         if (text != "Processing: a.tga (1 of 2)" || sinceStop.isValid())
                             return;
                         QTimer::singleShot(50ms, &window(), [&] {
                             EXPECT_EQ(window().pushButton2().text(), "Stop Converting");
                             EXPECT_TRUE(window().pushButton2().isEnabled());
                             EXPECT_EQ(window().pushButton2().cursor().shape(), Qt::ArrowCursor);
                             EXPECT_EQ(window().text1().cursor().shape(), Qt::WaitCursor)
                                 << "the hourglass covers every control";
                             EXPECT_TRUE(pointer::isBusy(window()));
                             sinceStop.start();
                             pressButton2();
                         });
                     });

    pressButton2();

    ASSERT_TRUE(sinceStop.isValid());
    EXPECT_LT(sinceStop.elapsed(), 3000) << "a converter that ignores the stop is ended after two seconds";
    EXPECT_EQ(closingMessage(), QString("Stopped.\n\n0 of 2 files were converted."));
    EXPECT_EQ(window().text1().cursor().shape(), Qt::IBeamCursor);
    EXPECT_FALSE(window().pushButton2().testAttribute(Qt::WA_SetCursor));
    expectAtRest();
}

// A stand-in that converts nothing, slowly, and then says it could not.
class SlowConverterTest : public StopRunTest {
protected:
    SlowConverterTest() {
        m_started.converter = [] { return QByteArray("#!/bin/sh\nsleep 0.3\nexit 3\n"); };
        m_started.waitTick = 1ms;
    }
};

TEST_F(SlowConverterTest, TheBarTellsWhichRowOfHowManyBeforeAndWhileWaiting) {
    addTga("in/a.tga");
    addTga("in/b.tga");
    chooseBesideInput();
    QStringList texts;
    QObject::connect(&window().progressBar1(), &ProgressBar::progressTextChanged, &window(),
                     [&](const QString& text) { texts.append(text); });

    pressButton2();

    for (const char* expected : {"Processing: a.tga (1 of 2)", "Processing: a.tga (1 of 2), Please wait.. 0",
                                 "Processing: a.tga (1 of 2), Please wait.. 1", "Processing: b.tga (2 of 2)",
                                 "Processing: b.tga (2 of 2), Please wait.. 0"})
        EXPECT_TRUE(texts.contains(expected)) << expected;
    EXPECT_LT(texts.indexOf("Processing: a.tga (1 of 2)"),
              texts.indexOf("Processing: a.tga (1 of 2), Please wait.. 0"));
    EXPECT_EQ(closingMessage(), "Done.\n\n2 of 2 files could not be converted:\n" + file("in/a.tga") +
                                    ": malformed input\n" + file("in/b.tga") + ": malformed input");
}

TEST_F(SlowConverterTest, EscapeStopsARunAndIsLeftAloneWithoutOne) {
    addTga("in/a.tga");
    chooseBesideInput();
    QObject::connect(
        &window().progressBar1(), &ProgressBar::progressTextChanged, &window(), [&](const QString& text) {
            if (text == "Processing: a.tga (1 of 1)")
                QTimer::singleShot(20ms, &window(), [&] { QTest::keyClick(&window(), Qt::Key_Escape); });
        });

    pressButton2();

    EXPECT_EQ(closingMessage(), QString("Stopped.\n\n0 of 1 files were converted."));
    QTest::keyClick(&window(), Qt::Key_Escape);
    EXPECT_EQ(dialogs().messages.size(), 1u) << "Escape starts nothing";
    expectAtRest();
}

} // namespace
