// Stopping a run from the window: the button, Escape, and what is left afterwards.

#include "convert/tests/RunWindow.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

#include <csignal>
#include <sched.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace run_test;

namespace {

QStringList leftoverTemporaryFiles(const QString& folder) {
    return QDir(folder).entryList({".pellucine-*.tmp"}, QDir::Files | QDir::Hidden);
}

// A 32-bit TGA of noise, large enough that converting it with Deflate takes a while: a plain copy of
// even this much goes by too fast for a test to see it happen.
QByteArray largeTgaFile() {
    pellucine::test::TgaBuilder tga;
    tga.pixelBits = 32;
    tga.alphaBits = 8;
    tga.width = 4096;
    tga.height = 4096;
    tga.pixels = pellucine::test::xorshiftNoise(std::size_t{tga.width} * tga.height, 2463534242u);
    return bytesOf(tga.build());
}

// Keeps this thread, and the converter it starts, to one processor for a scope: with every core of
// a large machine encoding its strips, even the noisy row would go by too fast.
class ScopedOneProcessor {
public:
    ScopedOneProcessor() {
        if (::sched_getaffinity(0, sizeof m_before, &m_before) != 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &m_before)) {
                CPU_SET(cpu, &one);
                break;
            }
        m_restore = ::sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~ScopedOneProcessor() {
        if (m_restore)
            ::sched_setaffinity(0, sizeof m_before, &m_before);
    }
    ScopedOneProcessor(const ScopedOneProcessor&) = delete;
    ScopedOneProcessor& operator=(const ScopedOneProcessor&) = delete;

private:
    cpu_set_t m_before{};
    bool m_restore = false;
};

// A stop pressed a moment after Start: with a desktop whose double-click interval is that short, the
// press is a stop and not the second half of a double-click on Start.
class StopRunTest : public RunWindowTest {
protected:
    // Slows the large row down enough that the test sees its temporary file grow; see ScopedOneProcessor.
    void chooseDeflate() {
        window().compression().setCurrentIndex(window().compression().findText("Deflate"));
        ASSERT_EQ(window().compression().currentText(), "Deflate");
    }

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
        // Rows finish several at a time: the bar may pass row 5's share without stopping on it.
        if (value >= 5 * 100 / 30 && shownCaption(window().pushButton2()) == "Stop Converting")
            pressButton2();
    });

    pressButton2();

    // Rows already taken up when the stop came may still finish, and with small files all of them
    // may have; every result there is complete, and the message counts them.
    const QStringList converted = QDir(out).entryList(QDir::Files | QDir::Hidden);
    EXPECT_GE(converted.size(), 4);
    EXPECT_EQ(closingMessage(), QString("Stopped.\n%1 of 30 files converted.").arg(converted.size()));
    for (const QString& name : converted)
        expectConvertedImage(out + "/" + name);
    expectAtRest();
}

TEST_F(StopRunTest, StopsTheRunningConverterWhichLeavesTheOldResultAndNoTemporaryFile) {
    const QString out = file("out");
    addTga("in/a.tga");
    addTga("in/large.tga", largeTgaFile());
    addTga("in/c.tga");
    const QString old = m_files.write("out/large.tiff", "the result of an earlier run");
    chooseFolder(out);
    chooseDeflate();
    const ScopedOneProcessor oneProcessor;
    // The stop comes while the converter writes the large row's temporary file, the only one that
    // grows past a mebibyte: a small row's may be seen first.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &window(), [&] {
        const bool writingLarge = std::ranges::any_of(leftoverTemporaryFiles(out), [&](const QString& name) {
            return QFileInfo(out + "/" + name).size() > 1024 * 1024;
        });
        if (writingLarge && shownCaption(window().pushButton2()) == "Stop Converting") {
            watch.stop();
            pressButton2();
        }
    });
    watch.start(0);

    pressButton2();

    EXPECT_FALSE(watch.isActive()) << "the converter was never seen writing";
    // The small rows convert beside the large one on another worker, or are never started.
    const int converted = QFile::exists(out + "/c.tiff") ? 2 : 1;
    EXPECT_EQ(closingMessage(), QString("Stopped.\n%1 of 3 files converted.").arg(converted));
    EXPECT_EQ(leftoverTemporaryFiles(out), QStringList());
    QFile kept(old);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the result of an earlier run");
    expectConvertedImage(out + "/a.tiff");
    if (converted == 2)
        expectConvertedImage(out + "/c.tiff");
    expectAtRest();
}

// The converters this test process started that are still running, by their ids.
std::vector<pid_t> runningConverters() {
    std::vector<pid_t> found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...
        const QByteArray text = stat.readAll();
        const qsizetype nameEnd = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(nameEnd + 2).split(' ');
        if (text.contains("(pellucine-conv") && fields.size() > 1 && fields[1].toInt() == ::getpid())
            found.push_back(entry.toInt());
    }
    return found;
}

// A converter that dies mid-run (a crash, a signal) fails only the rows it held, each named; another
// converts the rest.
// It leaves its unfinished file behind; the window removes that one, and no other converter's.
TEST_F(StopRunTest, AConverterKilledMidRunFailsTheRowsItHeldAndTheRestConvert) {
    const QString out = file("out");
    ASSERT_TRUE(QDir().mkpath(out));
    const QString anotherConverters = m_files.write("out/.pellucine-1-00000000000000ab.tmp", "not ours");
    const QString large = addTga("in/large.tga", largeTgaFile());
    for (int row = 1; row <= 6; ++row)
        addTga(QStringLiteral("in/%1.tga").arg(row));
    chooseFolder(out);
    chooseDeflate();
    const ScopedOneProcessor oneProcessor;
    bool killed = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &window(), [&] {
        const bool writingLarge = std::ranges::any_of(leftoverTemporaryFiles(out), [&](const QString& name) {
            return QFileInfo(out + "/" + name).size() > 1024 * 1024;
        });
        const std::vector<pid_t> converters = runningConverters();
        if (!writingLarge || converters.size() != 1)
            return;
        watch.stop();
        killed = ::kill(converters.front(), SIGKILL) == 0;
    });
    watch.start(0);

    pressButton2();

    ASSERT_TRUE(killed);
    const QString message = closingMessage();
    EXPECT_TRUE(message.startsWith("6 of 7 files converted, 1 could not be converted:\n" + large +
                                   ": the converter ended by signal 9 while converting it"))
        << message.toStdString();
    for (int row = 1; row <= 6; ++row)
        expectConvertedImage(out + QStringLiteral("/%1.tiff").arg(row));
    EXPECT_FALSE(QFile::exists(out + "/large.tiff"));
    EXPECT_EQ(leftoverTemporaryFiles(out), QStringList{QFileInfo(anotherConverters).fileName()});
    expectAtRest(Leftovers::Allowed);
}

// Calls `then` once `condition` holds, asking every few milliseconds while the run pumps events.
class WhenReady {
public:
    WhenReady(std::function<bool()> condition, std::function<void()> then) {
        QObject::connect(&m_poll, &QTimer::timeout,
                         [this, condition = std::move(condition), then = std::move(then)] {
                             if (!condition())
                                 return;
                             m_poll.stop();
                             m_done = true;
                             then();
                         });
        m_poll.start(5ms);
    }
    bool done() const { return m_done; }

private:
    QTimer m_poll;
    bool m_done = false;
};

// A stand-in converter that neither ends nor heeds a request to end; it says when it runs.
class HangingConverterTest : public StopRunTest {
protected:
    HangingConverterTest() {
        m_started.converter = [] {
            return QByteArray(
                "#!/bin/bash\ntrap '' TERM\nIFS= read -r -d '' input\nprintf '1\\0started\\0\\0'\n"
                ": > \"$input.running\"\nsleep 1000\n");
        };
    }
};

TEST_F(HangingConverterTest, IsEndedAfterTheGraceAndTheButtonStaysPressableMeanwhile) {
    const QString first = addTga("in/a.tga");
    addTga("in/b.tga");
    chooseBesideInput();
    QElapsedTimer sinceStop;
    // Once the converter runs: the window is busy, but the button that stops it is not.
    const WhenReady running([&] { return QFile::exists(first + ".running"); },
                            [&] {
                                EXPECT_EQ(shownCaption(window().pushButton2()), "Stop Converting");
                                EXPECT_TRUE(window().pushButton2().isEnabled());
                                EXPECT_EQ(window().pushButton2().cursor().shape(), Qt::ArrowCursor);
                                EXPECT_EQ(window().text1().cursor().shape(), Qt::WaitCursor)
                                    << "the hourglass covers every control";
                                EXPECT_EQ(pointer::valueOf(window()), pointer::Hourglass);
                                sinceStop.start();
                                pressButton2();
                            });

    pressButton2();

    ASSERT_TRUE(running.done());
    EXPECT_GE(sinceStop.elapsed(), 2000) << "a converter asked to stop is given two seconds";
    EXPECT_LT(sinceStop.elapsed(), Generous) << "and is ended after them, not waited for";
    EXPECT_EQ(closingMessage(), QString("Stopped.\n0 of 2 files converted."));
    EXPECT_EQ(window().text1().cursor().shape(), Qt::IBeamCursor);
    EXPECT_FALSE(window().pushButton2().testAttribute(Qt::WA_SetCursor));
    expectAtRest();
}

// A stand-in that converts nothing: it says when it runs, waits for the test's word ("<input>.go")
// and then says it could not.
class WaitingConverterTest : public StopRunTest {
protected:
    WaitingConverterTest() {
        m_started.converter = [] {
            // Row by row: each is started, waits for its word, and is refused as malformed (kind 3).
            return QByteArray("#!/bin/bash\nrow=0\n"
                              "while IFS= read -r -d '' input; do\n"
                              "  IFS= read -r -d '' output; IFS= read -r -d '' end; row=$((row + 1))\n"
                              "  printf '%s\\0started\\0\\0' $row; : > \"$input.running\"\n"
                              "  while [ ! -e \"$input.go\" ]; do sleep 0.01; done\n"
                              "  printf '%s\\0%s\\0\\0' $row 3\n"
                              "done\n");
        };
        m_started.waitTick = 1ms;
    }
};

TEST_F(WaitingConverterTest, TheBarTellsWhichRowOfHowManyBeforeAndWhileWaiting) {
    const QString a = addTga("in/a.tga");
    const QString b = addTga("in/b.tga");
    chooseBesideInput();
    QStringList texts;
    // Each row's converter goes on until its waiting count has reached 1.
    QObject::connect(
        &window().progressBar1(), &ProgressBar::progressTextChanged, &window(), [&](const QString& text) {
            texts.append(text);
            if (text.endsWith(", Please wait.. 1"))
                QFile((text.startsWith("Processing: a.tga") ? a : b) + ".go").open(QIODevice::WriteOnly);
        });

    pressButton2();

    for (const char* expected : {"Processing: a.tga (1 of 2)", "Processing: a.tga (1 of 2), Please wait.. 0",
                                 "Processing: a.tga (1 of 2), Please wait.. 1", "Processing: b.tga (2 of 2)",
                                 "Processing: b.tga (2 of 2), Please wait.. 0"})
        EXPECT_TRUE(texts.contains(expected)) << expected;
    EXPECT_LT(texts.indexOf("Processing: a.tga (1 of 2)"),
              texts.indexOf("Processing: a.tga (1 of 2), Please wait.. 0"));
    EXPECT_EQ(closingMessage(), "0 of 2 files converted, 2 could not be converted:\n" + a +
                                    ": not a valid TGA file\n" + b + ": not a valid TGA file");
}

TEST_F(WaitingConverterTest, EscapeStopsARunAndIsLeftAloneWithoutOne) {
    const QString a = addTga("in/a.tga");
    chooseBesideInput();
    const WhenReady running([&] { return QFile::exists(a + ".running"); },
                            [&] { QTest::keyClick(&window(), Qt::Key_Escape); });

    pressButton2();

    ASSERT_TRUE(running.done());
    EXPECT_EQ(closingMessage(), QString("Stopped.\n0 of 1 file converted."));
    QTest::keyClick(&window(), Qt::Key_Escape);
    EXPECT_EQ(dialogs().messages.size(), 1u) << "Escape starts nothing";
    expectAtRest();
}

} // namespace
