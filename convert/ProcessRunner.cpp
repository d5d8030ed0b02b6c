#include "convert/ProcessRunner.h"

#include "platform/ChildProcess.h"
#include "platform/StepFailure.h"
#include "shell/ProgressSink.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int FirstWaitingTick = 50; // about five seconds in
constexpr int TicksPerCreep = 150;   // about fifteen seconds
constexpr int BarMaximum = 100;

QString waitingText(const QString& progressText, int tick) {
    const QString lead = progressText.isEmpty() ? QString() : progressText + QStringLiteral(", ");
    return lead + QStringLiteral("Please wait.. ") + QString::number(tick - FirstWaitingTick);
}

// Moves the bar a tenth of one file's share per creep, never past the next file's start.
void creep(const WaitProgress& progress, int tick) {
    if (progress.total == 0)
        throw StepFailure(failure::DivisionByZero);
    const double share = 100.0 / progress.total;
    const int step = roundHalfEven(share / 10);
    const int limit = roundHalfEven(share + progress.startValue - step);
    const double value =
        static_cast<double>(tick - FirstWaitingTick) / TicksPerCreep * step + progress.startValue;
    // The last file starts at the top already; a bar can't show more than full.
    progress.bar.setProgressValue(std::min<double>(value >= limit ? limit : value, BarMaximum));
}

// One nested event loop per wait, woken by the program's end, the tick, a stop request or the end of
// the stop's grace, whichever comes first: no sleeping blind and no spinning. Two of them may come in
// one turn of the loop, so each leaves a mark of its own rather than a reason to return.
class Waiter {
public:
    Waiter(ChildProcess& child, const RunnerOptions& options) {
        m_tick.setSingleShot(true);
        m_tick.setInterval(options.tick);
        m_grace.setSingleShot(true);
        // A coarse timer may come up to a twentieth early; the program gets its whole grace.
        m_grace.setTimerType(Qt::PreciseTimer);
        m_grace.setInterval(options.stopGrace);
        QObject::connect(&m_tick, &QTimer::timeout, &m_loop, [this] { wake(m_ticked); });
        QObject::connect(&m_grace, &QTimer::timeout, &m_loop, [this] { wake(m_graceOver); });
        QObject::connect(&child, &ChildProcess::ended, &m_loop, [this] { m_loop.exit(Woken); });
        if (options.stop)
            QObject::connect(options.stop, &StopRequest::requested, &m_loop, [this] { m_loop.exit(Woken); });
    }

    // Whether the tick came.
    bool wait() {
        m_ticked = false;
        m_tick.start();
        const int woken = m_loop.exec();
        m_tick.stop();
        // Anything else means the application is quitting and has ended every loop.
        if (woken != Woken)
            throw WaitAbandoned{};
        return m_ticked;
    }

    void startGrace() { m_grace.start(); }
    bool graceOver() const { return m_graceOver; }

private:
    static constexpr int Woken = 1;

    void wake(bool& mark) {
        mark = true;
        m_loop.exit(Woken);
    }

    QEventLoop m_loop;
    QTimer m_tick;
    QTimer m_grace;
    bool m_ticked = false;
    bool m_graceOver = false;
};

} // namespace

void showWaitingTick(const WaitProgress& progress, int tick) {
    if (tick < FirstWaitingTick)
        return;
    progress.bar.setProgressText(waitingText(progress.text, tick));
    if ((tick - FirstWaitingTick) % TicksPerCreep == 0)
        creep(progress, tick);
}

int roundHalfEven(double value) {
    // The default rounding mode of the floating-point environment is to nearest, ties to even.
    return static_cast<int>(std::nearbyint(value));
}

void StopRequest::request() {
    m_requested = true;
    emit requested();
}

WaitOutcome RunProcessAndWait(const ProgramCall& call, const std::optional<WaitProgress>& progress,
                              const RunnerOptions& options) {
    const ChildProcess::Start started =
        ChildProcess::start(call.program, call.arguments, options.errorOutputPath, call.inMemory);
    if (!started.process)
        return WaitOutcome::notStarted(started.error);
    ChildProcess& child = *started.process;

    Waiter waiter(child, options);
    bool stopping = false;
    bool killed = false;
    int ticks = 0;
    std::optional<ChildProcess::Status> status;
    while (!(status = child.status())) {
        if (options.stop && options.stop->isRequested() && !std::exchange(stopping, true)) {
            child.terminate();
            waiter.startGrace();
        }
        if (waiter.graceOver() && !std::exchange(killed, true))
            child.kill();
        if (waiter.wait() && progress)
            showWaitingTick(*progress, ++ticks);
    }

    if (progress)
        progress->bar.setProgressText(progress->text.isEmpty() ? ProgressSink::RestingText : progress->text);
    if (status->lost)
        return WaitOutcome::statusLost(status->code);
    // A program that finished its work as the stop came has done it all the same.
    return stopping && status->code != 0 ? WaitOutcome::stopped() : WaitOutcome::exited(status->code);
}
