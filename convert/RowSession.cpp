#include "convert/RowSession.h"

#include <QEventLoop>
#include <QTimer>

#include <utility>

RowSession::RowSession(RowConverter& converter, const StopRequest& stop, Times times)
    : m_converter(converter), m_stop(stop), m_times(times) {}

RowSession::End RowSession::run(QByteArray rows, const Handlers& handlers) {
    m_converter.send(std::move(rows));

    // One nested event loop for the whole converter, woken by what it does, the tick, a stop, and the
    // end of the stop's grace. Two of them may come in one turn of the loop, so each leaves a mark of
    // its own rather than a reason to return.
    constexpr int Woken = 1;
    QEventLoop loop;
    bool ticked = false;
    bool graceOver = false;
    // Records are taken up at most once a pacing: a run of small files brings hundreds a second, and
    // waking for each (and repainting the bar for each) takes the cores the converter works on. Its
    // input and its end are answered at once.
    QTimer paced;
    paced.setSingleShot(true);
    paced.setInterval(m_times.records);
    bool recordsWaiting = false;
    QTimer tick;
    tick.setInterval(m_times.tick);
    QTimer grace;
    grace.setSingleShot(true);
    // A coarse timer may come up to a twentieth early; the converter gets its whole grace.
    grace.setTimerType(Qt::PreciseTimer);
    grace.setInterval(m_times.grace);
    QObject::connect(&m_converter, &RowConverter::activity, &loop, [&loop] { loop.exit(Woken); });
    QObject::connect(&m_converter, &RowConverter::outputReadable, &loop, [&] {
        recordsWaiting = paced.isActive();
        if (!recordsWaiting)
            loop.exit(Woken);
    });
    QObject::connect(&paced, &QTimer::timeout, &loop, [&] {
        if (std::exchange(recordsWaiting, false))
            loop.exit(Woken);
    });
    QObject::connect(&m_stop, &StopRequest::requested, &loop, [&loop] { loop.exit(Woken); });
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        ticked = true;
        loop.exit(Woken);
    });
    QObject::connect(&grace, &QTimer::timeout, &loop, [&] {
        graceOver = true;
        loop.exit(Woken);
    });
    tick.start();

    End end;
    for (;;) {
        const std::vector<pellucine::rows::Record> records = m_converter.exchange();
        if (!records.empty()) {
            if (handlers.records)
                handlers.records(records);
            recordsWaiting = false;
            paced.start();
        }
        if (m_converter.finished())
            break;
        if (m_stop.isRequested() && !std::exchange(end.stopped, true)) {
            m_converter.terminate();
            grace.start();
        }
        if (graceOver && !std::exchange(end.killed, true))
            m_converter.kill();
        if (std::exchange(ticked, false) && handlers.tick)
            handlers.tick();
        // Anything else means the application is quitting and has ended every loop.
        if (loop.exec() != Woken)
            throw WaitAbandoned{};
    }
    end.status = m_converter.status().value_or(ChildProcess::Status{});
    return end;
}
