#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

// The file list's rows: one text each, the path exactly as its adder passed it, in display order.
// The view shows them; the run, the tests and an assistive client read them here, never out of a
// widget. Rows come in batches: one insertion a batch, so that a view (and an assistive client that
// follows it) catches up once per batch rather than once per row.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const QStringList& rows() const { return m_rows; }
    void setHeaderText(const QString& text);

    // Appends the paths after the last row, as they are.
    void appendRows(const QStringList& paths);
    void removeRowAt(int row);
    void clear();
    // The two rows trade texts; the rows themselves stay where they are.
    void swapTexts(int row, int otherRow);

private:
    QStringList m_rows;
    QString m_headerText;
};

namespace filelist {

// Appends one row whose text is the path exactly as passed: no test of any kind. The row is neither
// selected nor scrolled into view.
void AddFileRow(FileListModel& list, const QString& path);

// Whether a row's text equals the path exactly (letter case counts, nothing is normalised).
bool FileListContains(const FileListModel& list, const QString& path);

} // namespace filelist
