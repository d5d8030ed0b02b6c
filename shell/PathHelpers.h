#pragma once

#include <QString>

// Text helpers over paths, which know one separator, "/". The PascalCase ones keep the names the
// adders and the run call them by.
namespace paths {

QChar separatorChar();
// The separator as text, for joins such as folder + separator() + name.
QString separator();

QString FileNameOf(const QString& path);
QString FolderOf(const QString& path);
QString StripExtension(const QString& fileName);
// Takes out the doubled separators that joins leave behind ("/" here, despite the name).
QString CollapseBackslashes(const QString& path);

// File-system tests: never raise, answer false on any problem.
bool FileExists(const QString& path);
bool IsFolder(const QString& path);
// Whether the path is longer than the system lets a program name a file by: so nothing there can be
// reached through it, even a folder that exists.
bool IsTooLongAPath(const QString& path);

// The desktop folder followed by the separator; throws StepFailure when it can't be named.
QString DesktopFolderPath();

} // namespace paths
