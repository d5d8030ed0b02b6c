#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

class FileListModel;
class ProgressSink;

// The files a long scan finds, put into the list in batches of BatchRows: one insertion a batch. In
// between, every twentieth of a second, the bar tells how many were found ("Scanning: N files found")
// and the window handles what is pending, so that it keeps answering however many files come. What
// is left goes in at the end, and the bar shows its resting text again.
class ScannedRows {
public:
    ScannedRows(FileListModel& list, ProgressSink& bar);
    ~ScannedRows();
    ScannedRows(const ScannedRows&) = delete;
    ScannedRows& operator=(const ScannedRows&) = delete;

    static constexpr qsizetype BatchRows = 500;

    void add(const QString& path);

    static QString progressText(qsizetype found);

private:
    void putBatchIn();
    void answerTheWindow();

    FileListModel& m_list;
    ProgressSink& m_bar;
    QStringList m_batch;
    qsizetype m_found = 0;
    QElapsedTimer m_sinceAnswered;
};
