#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "convert/ProcessRunner.h"
#include "converter/contract/RowProtocol.h"
#include "platform/ChildProcess.h"

// One converter started in its row mode: it is sent all of a run's rows at once and answers with a
// record for each as it happens. Nothing here waits: the owner runs the event loop and asks after
// each activity() or outputReadable() what has come.
class RowConverter final : public QObject {
    Q_OBJECT
public:
    struct Start {
        std::unique_ptr<RowConverter> converter; // null when the start failed
        int error = 0;                           // the platform's error number of a failed start
    };
    static Start start(const ProgramCall& call, const QString& errorOutputPath);

    // The rows as the wire carries them; the converter's input ends once they are all written,
    // however many turns of the event loop that takes.
    void send(QByteArray rows);
    // Writes what the input pipe takes now and reads what has come: the records complete so far.
    std::vector<pellucine::rows::Record> exchange();
    // Whether the converter has ended and everything it wrote has been read.
    bool finished();
    // Its exit code once it has ended (128 + the signal number for one ended by a signal).
    std::optional<ChildProcess::Status> status() { return m_process->status(); }

    qint64 processId() const { return m_process->processId(); }

    void terminate() { m_process->terminate(); }
    void kill() { m_process->kill(); }

signals:
    // Room in the input, or the end: what keeps the converter going or ends the run.
    void activity();
    // Records to read, or the end of its output: the owner may take them at its own pace.
    void outputReadable();

private:
    explicit RowConverter(std::unique_ptr<ChildProcess> process);
    void writePending();

    std::unique_ptr<ChildProcess> m_process;
    QByteArray m_pending;
    qsizetype m_written = 0;
    bool m_inputClosed = false;
    pellucine::rows::RecordReader m_records;
};
