#include "convert/ProcessRunner.h"

#include "platform/ChildProcess.h"
#include "platform/StepFailure.h"
#include "shell/ProgressSink.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int FirstWaitingTick = 50; // about five seconds in
constexpr int TicksPerCreep = 150;   // about fifteen seconds
constexpr int BarMaximum = 100;

int windowStyleOf(std::optional<int> requested) {
    constexpr int MinimisedWithoutFocus = 6;
    return requested && *requested >= 0 && *requested <= 6 ? *requested : MinimisedWithoutFocus;
}

QString waitingText(const QString& progressText, int tick) {
    const QString lead = progressText.isEmpty() ? QString() : progressText + QStringLiteral(", ");
    return lead + QStringLiteral("Please wait.. ") + QString::number(tick - FirstWaitingTick);
}

// Moves the bar a tenth of one file's share per creep, never past the next file's start.
void creep(ProgressSink& bar, int tick, int startValue, int total) {
    if (total == 0)
        throw StepFailure(failure::DivisionByZero);
    const double share = 100.0 / total;
    const int step = roundHalfEven(share / 10);
    const int limit = roundHalfEven(share + startValue - step);
    const double value = static_cast<double>(tick - FirstWaitingTick) / TicksPerCreep * step + startValue;
    // The last file starts at the top already; a bar can't show more than full.
    bar.setProgressValue(std::min<double>(value >= limit ? limit : value, BarMaximum));
}

void showTick(ProgressSink& bar, int tick, const QString& progressText, int startValue, int total) {
    if (tick < FirstWaitingTick)
        return;
    bar.setProgressText(waitingText(progressText, tick));
    if ((tick - FirstWaitingTick) % TicksPerCreep == 0)
        creep(bar, tick, startValue, total);
}

// One nested event loop per wait, woken by the program's end or by the tick, whichever comes first:
// no sleeping blind and no spinning.
class EndOrTick {
public:
    enum Wake { Tick = 1, Ended = 2 };

    EndOrTick(ChildProcess& child, std::chrono::milliseconds tick) {
        m_timer.setSingleShot(true);
        m_timer.setInterval(tick);
        QObject::connect(&m_timer, &QTimer::timeout, &m_loop, [this] { m_loop.exit(Tick); });
        QObject::connect(&child, &ChildProcess::ended, &m_loop, [this] { m_loop.exit(Ended); });
    }

    Wake wait() {
        m_timer.start();
        const int woken = m_loop.exec();
        m_timer.stop();
        // Anything else means the application is quitting and has ended every loop.
        if (woken != Tick && woken != Ended)
            throw WaitAbandoned{};
        return static_cast<Wake>(woken);
    }

private:
    QEventLoop m_loop;
    QTimer m_timer;
};

} // namespace

int roundHalfEven(double value) {
    // The default rounding mode of the floating-point environment is to nearest, ties to even.
    return static_cast<int>(std::nearbyint(value));
}

std::optional<int> startFailureError(int result) {
    constexpr int LargestErrorNumber = 0xFFFF;
    if (result < StartFailureBase || result > StartFailureBase + LargestErrorNumber)
        return std::nullopt;
    return result - StartFailureBase;
}

int RunProcessAndWait(const QString& commandLine, std::optional<int> windowStyle, ProgressSink* progressBar,
                      const QString& progressText, int startValue, int total, const RunnerOptions& options) {
    const ChildProcess::Start started =
        ChildProcess::start(commandLine, windowStyleOf(windowStyle), options.errorOutputPath);
    if (!started.process)
        return StartFailureBase + started.error;
    ChildProcess& child = *started.process;

    EndOrTick waiter(child, options.tick);
    int ticks = 0;
    std::optional<int> exitCode;
    while (!(exitCode = child.exitCode())) {
        if (waiter.wait() == EndOrTick::Ended || !progressBar)
            continue;
        ++ticks;
        showTick(*progressBar, ticks, progressText, startValue, total);
    }

    if (progressBar)
        progressBar->setProgressText(progressText.isEmpty() ? ProgressSink::RestingText : progressText);
    return *exitCode;
}
