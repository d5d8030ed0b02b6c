/*
 * Serves the file list as a flat two-column table: paths in one list and results in a parallel
 * list of the same length, with each change wrapped in the model's insert, remove, reset or
 * dataChanged signals so that a view and an assistive client following it stay in step. Rows come
 * in by batches at the end, go one at a time or all at once, and trade places by swapping their
 * texts rather than moving rows.
 */
#include "filelist/FileListModel.h"

#include <algorithm>

int FileListModel::rowCount(const QModelIndex& parent) const {
    // Only the root has rows; a valid parent has none, which keeps the table flat.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// The whole texts, also where the view elides them: an assistive client reads them here.
QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    // Both roles get the same text: the path column reads the row list, the other column reads the
    // result list at the same row.
    return index.column() == PathColumn ? m_rows.at(index.row()) : m_results.at(index.row());
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section >= 0 && section < ColumnCount && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_headerTexts[section];
    return {};
}

void FileListModel::setHeaderText(Column column, const QString& text) {
    m_headerTexts[column] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void FileListModel::appendRows(const QStringList& paths) {
    if (paths.isEmpty())
        return;
    const int first = static_cast<int>(m_rows.size());
    // One insertion covers the whole batch: three paths added to two rows insert rows 2 to 4.
    beginInsertRows({}, first, first + static_cast<int>(paths.size()) - 1);
    m_rows.append(paths);
    // Resizing gives each new row an empty result and keeps the two lists equally long.
    m_results.resize(m_rows.size());
    endInsertRows();
}

void FileListModel::removeRowAt(int row) {
    // An index out of range leaves the list as it is and emits nothing.
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    m_results.removeAt(row);
    endRemoveRows();
}

void FileListModel::clear() {
    beginResetModel();
    m_rows.clear();
    m_results.clear();
    endResetModel();
}

// A file moved up or down the list is the same file: its result goes with it.
void FileListModel::swapTexts(int row, int otherRow) {
    m_rows.swapItemsAt(row, otherRow);
    m_results.swapItemsAt(row, otherRow);
    for (int changed : {row, otherRow})
        emit dataChanged(index(changed, PathColumn), index(changed, ResultColumn), {Qt::DisplayRole});
}

void FileListModel::setResults(const QStringList& inputs, const QStringList& results) {
    // Only rows present in all three lists are checked: with five rows, four inputs and three
    // results, rows 0 to 2.
    const qsizetype rows = std::min({m_rows.size(), inputs.size(), results.size()});
    for (qsizetype row = 0; row < rows; ++row)
        if (m_rows.at(row) == inputs.at(row))
            m_results[row] = results.at(row);
    // The signal covers every row checked, whether or not its result changed.
    if (rows > 0)
        emit dataChanged(index(0, ResultColumn), index(static_cast<int>(rows) - 1, ResultColumn),
                         {Qt::DisplayRole});
}

namespace filelist {

void AddFileRow(FileListModel& list, const QString& path) {
    list.appendRows({path});
}

bool FileListContains(const FileListModel& list, const QString& path) {
    return list.rows().contains(path);
}

} // namespace filelist
