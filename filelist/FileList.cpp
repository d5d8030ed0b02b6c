/*
 * Holds file paths as top-level rows of a QTreeWidget, one path in column 0; callers count rows
 * from 1, the widget from 0.
 */
#include "filelist/FileList.h"

#include <QTreeWidget>

namespace filelist {

void AddFileRow(QTreeWidget& list, const QString& path) {
    list.addTopLevelItem(new QTreeWidgetItem(QStringList{path}));
}

bool FileListContains(const QTreeWidget& list, const QString& path) {
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        if (list.topLevelItem(row)->text(0) == path)
            return true;
    return false;
}

int fileListRowCount(const QTreeWidget& list) {
    return list.topLevelItemCount();
}

QString fileListRowText(const QTreeWidget& list, int number) {
    // Out-of-range numbers, 0 included, find no row and give an empty string.
    const QTreeWidgetItem* row = list.topLevelItem(number - 1);
    return row ? row->text(0) : QString();
}

} // namespace filelist
