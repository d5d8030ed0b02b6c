#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include <QByteArray>

#include "convert/ProcessRunner.h"
#include "convert/RowConverter.h"
#include "platform/ChildProcess.h"

// How often a run takes up its converter's records, at most: the bar still moves smoothly.
inline constexpr std::chrono::milliseconds RecordPacing{25};
// How long a converter asked to stop may take to remove its unfinished files before it is killed.
inline constexpr std::chrono::milliseconds StopGrace{2000};

// The periods of a session: the waiting tick, the pacing of records and the stop's grace.
struct RowSessionTimes {
    std::chrono::milliseconds tick = PollingPeriod;
    std::chrono::milliseconds records = RecordPacing;
    std::chrono::milliseconds grace = StopGrace;
};

// One converter's part of a run, from its rows to its end: it sends the rows, keeps the event loop
// running while the converter works, hands its records to the owner as they come (at most once a
// RecordPacing), ticks for the "Please wait.. " count, and answers a stop by asking the converter to
// end and killing it when it outlasts the grace.
class RowSession {
public:
    using Times = RowSessionTimes;
    // What the owner is told while the converter works.
    struct Handlers {
        std::function<void(const std::vector<pellucine::rows::Record>&)> records;
        std::function<void()> tick;
    };
    struct End {
        bool stopped = false; // a stop asked it to end
        bool killed = false;  // it outlasted the grace
        ChildProcess::Status status{};
    };

    RowSession(RowConverter& converter, const StopRequest& stop, Times times = {});

    // Sends the rows and returns once the converter has ended and all it wrote is read. Throws
    // WaitAbandoned when the application quits meanwhile.
    End run(QByteArray rows, const Handlers& handlers);

private:
    RowConverter& m_converter;
    const StopRequest& m_stop;
    Times m_times;
};
