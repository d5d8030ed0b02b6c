#pragma once

#include <QString>
#include <QStringList>

// The files of one folder, and the wildcard match that picks them.
namespace filelist {

// A file name against a wildcard pattern, without regard to letter case: "*" stands for any run
// of characters, "?" for one; a pattern ending in ".*" also matches names without that dot, so
// "*.*" matches every name.
bool matchesWildcard(const QString& name, const QString& pattern);

// The bare names of the regular files (hidden ones included; never folders, pipes or devices) in
// the folder that match the pattern and can be opened, in name order (NameOrder.h). A folder
// that can't be listed gives no names.
QStringList ListFilesInFolder(QString folder, const QString& pattern);

} // namespace filelist
