#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

// The file list's rows: one text each, the path exactly as its adder passed it, in display order, and
// what the last run made of it (the "Result" column). The view shows them; the run, the tests and an
// assistive client read them here, never out of a widget. Rows come in batches: one insertion a batch,
// so that a view (and an assistive client that follows it) catches up once per batch rather than once
// per row.
class FileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { PathColumn, ResultColumn, ColumnCount };

    using QAbstractTableModel::index;
    using QAbstractTableModel::QAbstractTableModel;
    // The row's path.
    QModelIndex index(int row) const { return index(row, PathColumn); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const QStringList& rows() const { return m_rows; }
    void setHeaderText(Column column, const QString& text);

    // Appends the paths after the last row, as they are, with no result.
    void appendRows(const QStringList& paths);
    void removeRowAt(int row);
    void clear();
    // The two rows trade texts, each with its result; the rows themselves stay where they are.
    void swapTexts(int row, int otherRow);

    // What a run made of the rows it took, by row: "Converted", why it failed... A row whose text is no
    // longer the input the run took keeps its own.
    void setResults(const QStringList& inputs, const QStringList& results);
    const QStringList& results() const { return m_results; }

private:
    QStringList m_rows;
    QStringList m_results; // by row, as long as m_rows
    QString m_headerTexts[ColumnCount];
};

namespace filelist {

// Appends one row whose text is the path exactly as passed: no test of any kind. The row is neither
// selected nor scrolled into view.
void AddFileRow(FileListModel& list, const QString& path);

// Whether a row's text equals the path exactly (letter case counts, nothing is normalised).
bool FileListContains(const FileListModel& list, const QString& path);

} // namespace filelist
