#pragma once

#include <QString>
#include <QStringList>

// The order a file manager shows a folder's names in: letter case aside, and the numbers in names by
// their value, so that "noise9" comes before "noise10" and "img07a" before "img7b". Names that differ
// only in case or in leading zeros still have an order, the same every time.
namespace filelist {

// Whether name a comes before name b.
bool comesBeforeByName(const QString& a, const QString& b);

void sortByName(QStringList& names);

} // namespace filelist
