/*
 * Drives one converter child process in row mode. start builds a RowConverter only when
 * ChildProcess::start produced a process, and otherwise returns the platform error. send stores
 * the whole batch, and writePending pushes it through the input pipe over as many event-loop turns
 * as it takes, then closes the input. After each activity or outputReadable signal the owner calls
 * exchange, which retries the write, feeds whatever output has arrived to the record reader, and
 * takes every record that is complete.
 */
#include "convert/RowConverter.h"

#include <utility>

RowConverter::Start RowConverter::start(const ProgramCall& call, const QString& errorOutputPath) {
    ChildProcess::Start started =
        ChildProcess::start(call.program, call.arguments, errorOutputPath, call.inMemory);
    if (!started.process)
        return {nullptr, started.error};
    return {std::unique_ptr<RowConverter>(new RowConverter(std::move(started.process))), 0};
}

RowConverter::RowConverter(std::unique_ptr<ChildProcess> process) : m_process(std::move(process)) {
    for (const auto signal : {&ChildProcess::ended, &ChildProcess::inputWritable})
        connect(m_process.get(), signal, this, &RowConverter::activity);
    connect(m_process.get(), &ChildProcess::outputReadable, this, &RowConverter::outputReadable);
}

void RowConverter::send(QByteArray rows) {
    m_pending = std::move(rows);
    m_written = 0;
    writePending();
}

void RowConverter::writePending() {
    if (m_inputClosed)
        return;
    while (m_written < m_pending.size()) {
        // m_written counts the bytes the pipe has taken, so each try resumes there: if it took 40
        // of 100 bytes, the next write starts at byte 40.
        const qint64 taken = m_process->writeInput(QByteArrayView(m_pending).sliced(m_written));
        if (taken < 0)
            break; // it reads no more: whatever it took is all it gets
        if (taken == 0)
            return; // full for now; inputWritable() comes when it has room
        m_written += taken;
    }
    m_process->closeInput();
    m_inputClosed = true;
    m_pending = QByteArray();
}

std::vector<pellucine::rows::Record> RowConverter::exchange() {
    writePending();
    const QByteArray output = m_process->readOutput();
    m_records.feed(std::string_view(output.constData(), static_cast<size_t>(output.size())));
    std::vector<pellucine::rows::Record> records;
    while (std::optional<pellucine::rows::Record> record = m_records.next())
        records.push_back(std::move(*record));
    return records;
}

bool RowConverter::finished() {
    // An exit status alone is not enough: output may still wait in the pipe, and records in it
    // would be lost.
    return m_process->status().has_value() && m_process->outputEnded();
}
