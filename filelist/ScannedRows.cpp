/*
 * Puts scanned paths into the list model in batches and keeps the window answering. add collects
 * each path; putBatchIn inserts every BatchRows paths at once; answerTheWindow updates the count
 * and pumps events whenever AnswerMilliseconds have passed. The destructor inserts the remainder,
 * so the object must live until the scan ends.
 */
#include "filelist/ScannedRows.h"

#include "filelist/FileListModel.h"
#include "shell/EventPump.h"
#include "shell/ProgressSink.h"

namespace {
// Short enough that the window answers a click or a key at once.
constexpr qint64 AnswerMilliseconds = 50;
} // namespace

ScannedRows::ScannedRows(FileListModel& list, ProgressSink& bar) : m_list(list), m_bar(bar) {
    m_bar.setProgressText(progressText(0));
    m_sinceAnswered.start();
}

ScannedRows::~ScannedRows() {
    m_list.appendRows(m_batch);
    m_bar.setProgressText(ProgressSink::RestingText);
}

QString ScannedRows::progressText(qsizetype found) {
    return QStringLiteral("Scanning: %1 files found").arg(found);
}

void ScannedRows::add(const QString& path) {
    m_batch.append(path);
    ++m_found;
    // Testing equality is enough because putBatchIn empties the batch each time it reaches
    // BatchRows.
    if (m_batch.size() == BatchRows)
        putBatchIn();
    if (m_sinceAnswered.elapsed() >= AnswerMilliseconds)
        answerTheWindow();
}

void ScannedRows::putBatchIn() {
    m_list.appendRows(m_batch);
    m_batch.clear();
    answerTheWindow();
}

void ScannedRows::answerTheWindow() {
    m_bar.setProgressText(progressText(m_found));
    pumpEvents();
    m_sinceAnswered.start();
}
