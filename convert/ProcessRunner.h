#pragma once

#include <chrono>
#include <optional>

#include <QString>

class ProgressSink;

// What a failed start returns: this base plus the platform's error number.
inline constexpr int StartFailureBase = -2147221504;

struct RunnerOptions {
    // The polling period that paces the "Please wait.. " counter and the creep.
    std::chrono::milliseconds tick{100};
    // The file that receives the program's error output; empty discards it.
    QString errorOutputPath{};
};

// Thrown when the application quits while a wait is under way: the caller stops where it is and
// leaves the window alone. Not a std::exception, so the error report lets it through.
struct WaitAbandoned {};

// Starts the command line (the program's path in double quotes, a space, its arguments) and keeps
// the event loop running until the program ends, then returns its exit code. A start that fails
// returns StartFailureBase plus the error number, touching nothing. The program is never ended
// from here: it outlives the window when the window closes.
//
// With a progress bar: from the 50th tick on, the bar reads progressText, ", ", "Please wait.. "
// and the ticks beyond 50; at tick 50 and every 150 ticks after, its value creeps on from
// startValue towards the next file's share. At the end its text is progressText again, or
// "Progress Bar" when that is empty. A total of 0 throws StepFailure when the creep first comes.
int RunProcessAndWait(const QString& commandLine, std::optional<int> windowStyle, ProgressSink* progressBar,
                      const QString& progressText, int startValue, int total,
                      const RunnerOptions& options = {});

// The platform's error number of a start that failed, or nothing for a program's own exit code.
std::optional<int> startFailureError(int result);

// Rounds to the nearest whole number, ties to the even one (2.5 -> 2, 3.5 -> 4).
int roundHalfEven(double value);
