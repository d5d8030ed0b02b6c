#pragma once

#include <chrono>
#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>

class ProgramInMemory;
class ProgressSink;

// A user's request to stop a run, which the run's loop reads between rows and a wait answers at once.
class StopRequest final : public QObject {
    Q_OBJECT
public:
    void request();
    void clear() { m_requested = false; }
    bool isRequested() const { return m_requested; }

signals:
    void requested();

private:
    bool m_requested = false;
};

// A program and the arguments it gets one by one: nothing ever joins them into one line and splits
// them again, so no character of a file name can change what the program is told.
struct ProgramCall {
    QString program;
    QStringList arguments;
    // When given, the program started is this one, and program only names it.
    const ProgramInMemory* inMemory = nullptr;
};

// The period that paces the "Please wait.. " counter and the creep: a tenth of a second.
inline constexpr std::chrono::milliseconds PollingPeriod{100};

struct RunnerOptions {
    std::chrono::milliseconds tick = PollingPeriod;
    // The file that receives the program's error output; empty discards it.
    QString errorOutputPath{};
    // A stop asked for while the program runs asks it to end, and ends it after stopGrace.
    const StopRequest* stop = nullptr;
    std::chrono::milliseconds stopGrace{2000};
};

// How a wait ended.
struct WaitOutcome {
    enum class End { Exited, Stopped, NotStarted, StatusLost };
    End end = End::Exited;
    // Exited: the exit code (128 + the signal number for a program ended by a signal).
    // NotStarted: the platform's error number; StatusLost: that of the wait that failed.
    int code = 0;

    static WaitOutcome exited(int code) { return {End::Exited, code}; }
    static WaitOutcome stopped() { return {End::Stopped, 0}; }
    static WaitOutcome notStarted(int error) { return {End::NotStarted, error}; }
    static WaitOutcome statusLost(int error) { return {End::StatusLost, error}; }
    bool operator==(const WaitOutcome&) const = default;
};

// Thrown when the application quits while a wait is under way: the caller stops where it is and
// leaves the window alone. Not a std::exception, so the error report lets it through.
struct WaitAbandoned {};

// What a wait shows on a progress bar: the bar, its text for this program, the bar's value when the
// wait begins, and the number of programs in the whole batch.
struct WaitProgress {
    ProgressSink& bar;
    QString text;
    int startValue = 0;
    int total = 1;
};

// Starts the program and keeps the event loop running until it ends. A start that fails returns
// NotStarted, touching nothing. The program outlives the window when the window closes; only a stop
// request ends it early: it is asked to end at once, and ended by force after the grace period.
//
// With progress: from the 50th tick on, the bar reads the text, ", ", "Please wait.. " and the
// ticks beyond 50; at tick 50 and every 150 ticks after, its value creeps on from the start value
// towards the next program's share. At the end its text is the progress text again, or "Progress
// Bar" when that is empty. A total of 0 throws StepFailure when the creep first comes.
// PascalCase, as the run's other steps (StageConverter, RemoveFile) are named.
WaitOutcome RunProcessAndWait(const ProgramCall& call, const std::optional<WaitProgress>& progress,
                              const RunnerOptions& options = {});

// What a wait shows at its tick (counted from 1): from the 50th on, the "Please wait.. " count, and
// at the 50th and every 150th after, the creep.
void showWaitingTick(const WaitProgress& progress, int tick);

// Rounds to the nearest whole number, ties to the even one (2.5 -> 2, 3.5 -> 4).
int roundHalfEven(double value);
