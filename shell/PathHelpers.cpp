#include "shell/PathHelpers.h"

#include "platform/FileSystem.h"
#include "platform/StepFailure.h"

#include <QDir>
#include <QStandardPaths>

namespace paths {

QChar separatorOf(PathStyle style) {
    return style == PathStyle::Windows ? QChar('\\') : QChar('/');
}

QString separator(PathStyle style) {
    return QString(separatorOf(style));
}

QString FileNameOf(const QString& path, PathStyle style) {
    return path.mid(path.lastIndexOf(separatorOf(style)) + 1);
}

QString FolderOf(const QString& path, PathStyle style) {
    const qsizetype last = path.lastIndexOf(separatorOf(style));
    return last < 0 ? QString() : path.left(last + 1);
}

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

QString CollapseBackslashes(const QString& path, PathStyle style) {
    const QChar sep = separatorOf(style);
    if (!path.startsWith(sep))
        return collapsePairs(path, sep);
    qsizetype rest = 1;
    while (rest < path.size() && path[rest] == sep)
        ++rest;
    // A leading "\\" opens a network path on Windows; on POSIX every absolute path has one "/".
    const QString lead = style == PathStyle::Windows ? QStringLiteral("\\\\") : QStringLiteral("/");
    return lead + collapsePairs(path.mid(rest), sep);
}

bool FileExists(const QString& path) {
    return files::exists(path);
}

bool IsFolder(const QString& path) {
    return files::isFolder(path);
}

QString DesktopFolderPath() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        throw StepFailure(failure::InvalidArgument);
    return QDir::toNativeSeparators(desktop) + separator();
}

} // namespace paths
