/*
 * Cuts, joins and tidies path text over the single separator "/", and wraps the file-system and
 * desktop lookups the window uses. FileNameOf, FolderOf and StripExtension cut at the last
 * separator or the last dot. CollapseBackslashes cleans up the doubled separators that joins leave
 * behind.
 */
#include "shell/PathHelpers.h"

#include "platform/FileSystem.h"
#include "platform/StepFailure.h"

#include <QDir>
#include <QStandardPaths>

namespace paths {

QChar separatorChar() {
    return QChar('/');
}

QString separator() {
    return QString(separatorChar());
}

// With no separator, lastIndexOf gives -1, so the whole path is the name.
QString FileNameOf(const QString& path) {
    return path.mid(path.lastIndexOf(separatorChar()) + 1);
}

// Keeps the trailing separator: "/in/a.tga" gives "/in/". A bare name gives an empty string.
QString FolderOf(const QString& path) {
    const qsizetype last = path.lastIndexOf(separatorChar());
    return last < 0 ? QString() : path.left(last + 1);
}

// Because dot <= 0 keeps the name whole, a name with no dot or only a leading one is unchanged:
// ".tga" stays ".tga", while "a.b.tga" gives "a.b".
QString StripExtension(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QChar('.'));
    return dot <= 0 ? fileName : fileName.left(dot);
}

namespace {

// One left-to-right pass over non-overlapping pairs: three separators become two, four become two.
QString collapsePairs(const QString& text, QChar separator) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        result.append(text[i]);
        if (text[i] == separator && i + 1 < text.size() && text[i + 1] == separator)
            ++i;
    }
    return result;
}

} // namespace

QString CollapseBackslashes(const QString& path) {
    const QChar sep = separatorChar();
    if (!path.startsWith(sep))
        return collapsePairs(path, sep);
    // Skips every leading separator, so "//out" and "///out" both become "/out" before the pairs
    // in the rest are collapsed.
    qsizetype rest = 1;
    while (rest < path.size() && path[rest] == sep)
        ++rest;
    // Every run of leading separators becomes one: no network path begins with two here.
    return sep + collapsePairs(path.mid(rest), sep);
}

bool FileExists(const QString& path) {
    return files::exists(path);
}

bool IsFolder(const QString& path) {
    return files::isFolder(path);
}

bool IsTooLongAPath(const QString& path) {
    return files::problemOf(path) == files::PathProblem::NameTooLong;
}

QString DesktopFolderPath() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // An empty location means the desktop can't be named, and that fails the step as an invalid
    // argument.
    if (desktop.isEmpty())
        throw StepFailure(failure::InvalidArgument);
    return QDir::toNativeSeparators(desktop) + separator();
}

} // namespace paths
