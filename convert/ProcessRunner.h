#pragma once

#include <chrono>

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

// What a wait shows at its tick (counted from 1): from the 50th on, the "Please wait.. " count, and
// at the 50th and every 150th after, the creep.
void showWaitingTick(const WaitProgress& progress, int tick);

// Rounds to the nearest whole number, ties to the even one (2.5 -> 2, 3.5 -> 4).
int roundHalfEven(double value);
