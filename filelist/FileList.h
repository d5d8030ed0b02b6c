#pragma once

#include <QString>

class QTreeWidget;

// The file list's rows: one text each, the path exactly as its adder passed it. Rows are numbered
// from 1 in display order.
namespace filelist {

// Appends a row at the end; no test of any kind, and the row is neither selected nor scrolled to.
void AddFileRow(QTreeWidget& list, const QString& path);

// Whether a row's text equals the path exactly (letter case counts, nothing is normalised).
bool FileListContains(const QTreeWidget& list, const QString& path);

int fileListRowCount(const QTreeWidget& list);
QString fileListRowText(const QTreeWidget& list, int number);

} // namespace filelist
