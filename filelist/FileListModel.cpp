#include "filelist/FileListModel.h"

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::DisplayRole)
        return m_rows.at(index.row());
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_headerText;
    return {};
}

void FileListModel::setHeaderText(const QString& text) {
    m_headerText = text;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

void FileListModel::appendRows(const QStringList& paths) {
    if (paths.isEmpty())
        return;
    const int first = static_cast<int>(m_rows.size());
    beginInsertRows({}, first, first + static_cast<int>(paths.size()) - 1);
    m_rows.append(paths);
    endInsertRows();
}

void FileListModel::removeRowAt(int row) {
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

void FileListModel::clear() {
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void FileListModel::swapTexts(int row, int otherRow) {
    m_rows.swapItemsAt(row, otherRow);
    emit dataChanged(index(row), index(row), {Qt::DisplayRole});
    emit dataChanged(index(otherRow), index(otherRow), {Qt::DisplayRole});
}

namespace filelist {

void AddFileRow(FileListModel& list, const QString& path) {
    list.appendRows({path});
}

bool FileListContains(const FileListModel& list, const QString& path) {
    return list.rows().contains(path);
}

} // namespace filelist
