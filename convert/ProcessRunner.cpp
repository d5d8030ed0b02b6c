#include "convert/ProcessRunner.h"

#include "platform/StepFailure.h"
#include "shell/ProgressSink.h"

#include <algorithm>
#include <cmath>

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
