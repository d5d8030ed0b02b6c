// Drives "Start Converting" in the real window through a folder of TGA files, for
// window-overhead.sh. Not a test: it reports a time.
//
//   pellucine-window-bench make FOLDER COUNT   writes COUNT small TGA files into FOLDER
//   pellucine-window-bench run FOLDER          converts every .tga in FOLDER beside itself through
//                                              the window and prints the milliseconds it took
//   pellucine-window-bench direct FOLDER CONVERTER
//                                              the same with nothing but a blocking start and wait
//                                              per file, the least any caller can spend
//   pellucine-window-bench make-sized FOLDER COUNT SIDE
//                                              writes COUNT TGA files of SIDE x SIDE into two folders
//   pellucine-window-bench make-tree FOLDER    writes the realistic tree of the converter benchmark
//   pellucine-window-bench run-into FOLDER OUT COMPRESSION [peak]
//                                              converts every .tga below FOLDER into OUT, subfolders
//                                              kept, and prints the milliseconds; with peak, the peak
//                                              memory of the window and of its converter (KiB) instead,
//                                              sampled by a thread that would slow the run it times
//   pellucine-window-bench stop FOLDER CONVERTER
//                                              writes an 8192 x 8192 TGA into FOLDER, and prints two
//                                              times in milliseconds: from pressing "Stop Converting"
//                                              while the converter writes it to the closing message,
//                                              and from SIGTERM to the converter's end, run directly

#include "app/Form1.h"
#include "filelist/FileListModel.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScriptedDialogs.h"

#include "converter/tests/TgaBuilder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

QStringList inputsIn(const QString& folder) {
    QStringList inputs;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.tga")}, QDir::Files, QDir::Name))
        inputs.append(QDir(folder).filePath(name));
    return inputs;
}

// An 8x8 uncompressed true-colour TGA whose pixels depend on its number.
QByteArray tgaFile(int number) {
    constexpr int Side = 8;
    pellucine::test::TgaBuilder tga;
    tga.width = Side;
    tga.height = Side;
    const auto byteAt = [number](int i) { return static_cast<std::uint8_t>((i * 7 + number) & 0xFF); };
    for (int pixel = 0; pixel < Side * Side; ++pixel)
        tga.pixels.push_back(
            pellucine::test::bgr24(byteAt(pixel * 3 + 2), byteAt(pixel * 3 + 1), byteAt(pixel * 3)));
    const std::vector<std::uint8_t> bytes = tga.build();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

int make(const QString& folder, int count) {
    if (!QDir().mkpath(folder))
        return 1;
    for (int number = 0; number < count; ++number) {
        QFile file(QDir(folder).filePath(QStringLiteral("image%1.tga").arg(number, 4, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly) || file.write(tgaFile(number)) < 0)
            return 1;
    }
    return 0;
}

// A TGA of side x side for the window-versus-batch cases: run-length or raw, 24- or 32-bit, and its
// pixels a flat colour with a ramp or a noise, so that compression has something to do.
QByteArray sizedTga(int side, int number) {
    pellucine::test::TgaBuilder tga;
    tga.width = static_cast<std::uint16_t>(side);
    tga.height = static_cast<std::uint16_t>(side);
    tga.imageType = number % 2 ? 10 : 2;
    const bool alpha = (number / 2) % 2 == 0;
    tga.pixelBits = alpha ? 32 : 24;
    tga.alphaBits = alpha ? 8 : 0;
    const bool noisy = (number / 4) % 2 == 1;
    tga.pixels.resize(std::size_t(side) * std::size_t(side));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const std::uint32_t hash =
                (std::uint32_t(x) * 73856093u) ^ (std::uint32_t(y) * 19349663u) ^ std::uint32_t(number);
            const auto r = static_cast<std::uint8_t>(noisy ? hash : 40 + number);
            const auto g = static_cast<std::uint8_t>(noisy ? hash >> 8 : 90);
            const auto b = static_cast<std::uint8_t>(noisy ? hash >> 16 : x * 255 / side);
            tga.pixels[std::size_t(y) * std::size_t(side) + std::size_t(x)] =
                alpha ? pellucine::test::bgra32(r, g, b, static_cast<std::uint8_t>(y * 255 / side))
                      : pellucine::test::bgr24(r, g, b);
        }
    const std::vector<std::uint8_t> bytes = tga.build();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) && file.write(bytes) >= 0;
}

// COUNT files of SIDE x SIDE, half in FOLDER/one and half in FOLDER/two.
int makeSized(const QString& folder, int count, int side) {
    for (int number = 0; number < count; ++number) {
        const QString half = number < count / 2 ? QStringLiteral("one") : QStringLiteral("two");
        if (!writeFile(QStringLiteral("%1/%2/c%3.tga").arg(folder, half).arg(number, 4, 10, QLatin1Char('0')),
                       sizedTga(side, number)))
            return 1;
    }
    return 0;
}

// The realistic tree of the converter benchmark's case (h): a game's textures, as many files of each
// side, spread over folders two levels deep (about 150 MB).
int makeTree(const QString& folder) {
    const std::pair<int, int> sides[] = {{1024, 28}, {512, 70}, {256, 150}, {128, 250}, {64, 300}, {32, 202}};
    const char* const folders[] = {"ui/icons",    "ui/fonts", "world/stone",    "world/wood",
                                   "world/metal", "sprites",  "effects/flares", "effects/decals"};
    int n = 0;
    for (const auto& [side, files] : sides)
        for (int k = 0; k < files; ++k, ++n)
            if (!writeFile(QStringLiteral("%1/%2/t%3-%4.tga")
                               .arg(folder, QLatin1String(folders[n % 8]))
                               .arg(n, 4, 10, QLatin1Char('0'))
                               .arg(side),
                           sizedTga(side, k)))
                return 1;
    return 0;
}

QStringList inputsBelow(const QString& folder) {
    QStringList inputs;
    QDirIterator walk(folder, {QStringLiteral("*.tga")}, QDir::Files, QDirIterator::Subdirectories);
    while (walk.hasNext())
        inputs.append(walk.next());
    inputs.sort();
    return inputs;
}

// The real window, offscreen, with its own settings and TEMP, converting the inputs beside themselves.
class BenchWindow {
public:
    explicit BenchWindow(const QStringList& inputs)
        : m_settings(m_home.filePath(QStringLiteral("settings.ini"))),
          m_window(m_dialogs, m_settings, m_home.path()) {
        qputenv("TEMP", QFile::encodeName(m_home.path()));
        m_window.show();
        for (const QString& input : inputs)
            filelist::AddFileRow(m_window.fileList(), input);
        m_window.option2().click();
    }

    Form1& window() { return m_window; }
    // Lets the window show itself with its rows and options, as a user sees it before pressing Start:
    // its first painting is no part of a run.
    void settle() { QCoreApplication::processEvents(QEventLoop::AllEvents, 5000); }
    // Presses the button: "Start Converting", or "Stop Converting" during a run.
    void press() { m_window.pushButton2().click(); }
    QString closingMessage() const {
        return m_dialogs.messages.empty() ? QString() : m_dialogs.messages.back().text;
    }

private:
    QTemporaryDir m_home;
    ScriptedDialogs m_dialogs;
    SettingsStore m_settings;
    Form1 m_window;
};

int run(const QString& folder) {
    BenchWindow bench(inputsIn(folder));
    bench.settle();
    QElapsedTimer timer;
    timer.start();
    bench.press();
    const qint64 elapsed = timer.elapsed();
    if (!bench.closingMessage().startsWith(QLatin1String("Done."))) {
        std::fprintf(stderr, "the run did not convert every file:\n%s\n", qPrintable(bench.closingMessage()));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(elapsed));
    return 0;
}

// The highest peak resident memory (VmHWM, KiB) of this process's children, sampled from /proc
// while it lives. getrusage's figure for children can't serve: a child started by posix_spawn shares
// the parent's memory until its exec, and the kernel counts the parent's peak as the child's.
class ChildPeakSampler {
public:
    ChildPeakSampler()
        : m_thread([this](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  sample();
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}

    long peakKiB() {
        m_thread.request_stop();
        m_thread.join();
        return m_peak;
    }

private:
    void sample() {
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(tasks.filePath(task + QStringLiteral("/children")));
            if (!children.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& pid : children.readAll().split(' '))
                if (!pid.trimmed().isEmpty())
                    m_peak = std::max(m_peak, peakOf(pid.trimmed()));
        }
    }

    static long peakOf(const QByteArray& pid) {
        // A child between its spawn and its exec is still this program, with this program's peak.
        const QString proc = QStringLiteral("/proc/%1").arg(QString::fromLatin1(pid));
        if (QFile::symLinkTarget(proc + QStringLiteral("/exe")) ==
            QFile::symLinkTarget(QStringLiteral("/proc/self/exe")))
            return 0;
        QFile status(proc + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLong();
        return 0;
    }

    long m_peak = 0; // written by the sampling thread only, read after it has joined
    std::jthread m_thread;
};

// The window converting every TGA below FOLDER into OUT with subfolders kept (as -d mirrors a tree),
// with the compression given: prints the milliseconds, or with peak the peak resident memory in KiB
// of the window and of its converter.
int runInto(const QString& folder, const QString& out, const QString& compression, bool peak) {
    BenchWindow bench(inputsBelow(folder));
    Form1& window = bench.window();
    window.option1().click();
    window.text1().setText(out);
    window.keepSubfolders().setChecked(true);
    window.compression().setCurrentIndex(window.compression().findData(compression));
    bench.settle();
    std::optional<ChildPeakSampler> converterPeak;
    if (peak)
        converterPeak.emplace();
    QElapsedTimer timer;
    timer.start();
    bench.press();
    const qint64 elapsed = timer.elapsed();
    const long converterKiB = converterPeak ? converterPeak->peakKiB() : 0;
    if (!bench.closingMessage().startsWith(QLatin1String("Done."))) {
        std::fprintf(stderr, "the run did not convert every file:\n%s\n", qPrintable(bench.closingMessage()));
        return 1;
    }
    rusage self{};
    ::getrusage(RUSAGE_SELF, &self);
    if (peak)
        std::printf("%ld %ld\n", self.ru_maxrss, converterKiB);
    else
        std::printf("%lld\n", static_cast<long long>(elapsed));
    return 0;
}

// The converter on one input, its result beside it, started with nothing around it.
pid_t startConverter(const QString& converter, const QString& input) {
    QByteArray program = QFile::encodeName(converter);
    QByteArray out = QFile::encodeName(input.chopped(4) + QStringLiteral(".tiff"));
    QByteArray in = QFile::encodeName(input);
    QByteArray format = "tiff", outFlag = "-out", outputFlag = "-o";
    std::vector<char*> argv{program.data(), outFlag.data(), format.data(), outputFlag.data(),
                            out.data(),     in.data(),      nullptr};
    pid_t pid = 0;
    return posix_spawn(&pid, program.constData(), nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// The converter's exit code, or -1.
int waitFor(pid_t pid) {
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int direct(const QString& folder, const QString& converter) {
    const QStringList inputs = inputsIn(folder);
    QElapsedTimer timer;
    timer.start();
    for (const QString& input : inputs) {
        if (waitFor(startConverter(converter, input)) != 0) {
            std::fprintf(stderr, "the converter failed on %s\n", qPrintable(input));
            return 1;
        }
    }
    std::printf("%lld\n", static_cast<long long>(timer.elapsed()));
    return 0;
}

// A large image, so that the converter is surely busy when the stop comes.
QString writeLargeTga(const QString& folder) {
    pellucine::test::TgaBuilder tga;
    tga.pixelBits = 32;
    tga.alphaBits = 8;
    tga.width = 8192;
    tga.height = 8192;
    tga.pixels.resize(std::size_t{tga.width} * tga.height);
    for (std::size_t i = 0; i < tga.pixels.size(); ++i)
        tga.pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) | 0xFF000000u;
    const std::vector<std::uint8_t> bytes = tga.build();
    const QString path = QDir(folder).filePath(QStringLiteral("large.tga"));
    QFile file(path);
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) < 0)
        return QString();
    return path;
}

bool isWriting(const QString& folder) {
    return !QDir(folder)
                .entryList({QStringLiteral(".pellucine-*.tmp")}, QDir::Files | QDir::Hidden)
                .isEmpty();
}

// From pressing "Stop Converting" while the converter writes to the closing message.
qint64 stopInWindow(const QString& input) {
    BenchWindow bench({input});
    QElapsedTimer sinceStop;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &bench.window(), [&] {
        if (!isWriting(QFileInfo(input).path()))
            return;
        watch.stop();
        sinceStop.start();
        bench.press();
    });
    watch.start(0);
    bench.press();
    if (!sinceStop.isValid() || !bench.closingMessage().startsWith(QLatin1String("Stopped."))) {
        std::fprintf(stderr, "the run was not stopped while converting:\n%s\n",
                     qPrintable(bench.closingMessage()));
        return -1;
    }
    return sinceStop.elapsed();
}

// From SIGTERM to the converter's end, with nothing but a start and a wait around it.
qint64 stopDirectly(const QString& input, const QString& converter) {
    const pid_t pid = startConverter(converter, input);
    if (pid < 0)
        return -1;
    while (!isWriting(QFileInfo(input).path()))
        QThread::usleep(200);
    QElapsedTimer sinceStop;
    sinceStop.start();
    ::kill(pid, SIGTERM);
    return waitFor(pid) == 128 + SIGTERM ? sinceStop.elapsed() : -1;
}

int stop(const QString& folder, const QString& converter) {
    const QString input = writeLargeTga(folder);
    if (input.isEmpty())
        return 1;
    const qint64 window = stopInWindow(input);
    const qint64 direct = stopDirectly(input, converter);
    if (window < 0 || direct < 0)
        return 1;
    std::printf("%lld %lld\n", static_cast<long long>(window), static_cast<long long>(direct));
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    int qtArguments = 1;
    QApplication application(qtArguments, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("make") && argc == 4)
        return make(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]).toInt());
    if (mode == QLatin1String("make-sized") && argc == 5)
        return makeSized(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]).toInt(),
                         QString::fromLocal8Bit(argv[4]).toInt());
    if (mode == QLatin1String("make-tree") && argc == 3)
        return makeTree(QString::fromLocal8Bit(argv[2]));
    if (mode == QLatin1String("run-into") && (argc == 5 || (argc == 6 && QByteArray(argv[5]) == "peak")))
        return runInto(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                       QString::fromLocal8Bit(argv[4]), argc == 6);
    if (mode == QLatin1String("run") && argc == 3)
        return run(QString::fromLocal8Bit(argv[2]));
    if (mode == QLatin1String("direct") && argc == 4)
        return direct(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (mode == QLatin1String("stop") && argc == 4)
        return stop(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    std::fprintf(
        stderr,
        "usage: %s make FOLDER COUNT | run FOLDER | direct FOLDER CONVERTER | stop FOLDER CONVERTER\n",
        argv[0]);
    return 2;
}
