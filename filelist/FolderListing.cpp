#include "filelist/FolderListing.h"

#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "shell/PathHelpers.h"

#include <QFile>
#include <QList>
#include <QStringDecoder>

namespace filelist {

namespace {

// Greedy match with one backtracking point at the last "*", over case-folded code points.
bool matchesFolded(const QList<uint>& name, const QList<uint>& pattern) {
    qsizetype n = 0;
    qsizetype p = 0;
    qsizetype starAt = -1;
    qsizetype resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (starAt >= 0) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool isUnsafeCodePoint(char32_t code) {
    return code < 32 || (code >= 127 && code <= 159) || code == U'?';
}

} // namespace

bool matchesWildcard(const QString& name, const QString& pattern) {
    const QList<uint> foldedName = name.toCaseFolded().toUcs4();
    if (matchesFolded(foldedName, pattern.toCaseFolded().toUcs4()))
        return true;
    return pattern.endsWith(QLatin1String(".*")) &&
           matchesFolded(foldedName, pattern.chopped(2).toCaseFolded().toUcs4());
}

bool HasUnsafeNameChars(const QString& name) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar unit = name[i];
        if (unit.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            ++i; // a whole character beyond the basic plane: safe
            continue;
        }
        if (unit.isSurrogate() || isUnsafeCodePoint(unit.unicode()))
            return true;
    }
    return false;
}

bool HasUnsafeNameChars(QByteArrayView nativeName) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = decoder.decode(nativeName);
    return decoder.hasError() || HasUnsafeNameChars(decoded);
}

QStringList ListFilesInFolder(QString folder, const QString& pattern) {
    if (!folder.endsWith(paths::separator()))
        folder += paths::separator();
    QStringList names;
    for (const files::DirectoryEntry& entry : files::listDirectory(folder).entries) {
        if (entry.isFolder)
            continue;
        const QString name = decodePath(entry.nativeName);
        if (matchesWildcard(name, pattern) && files::IsExistingFile(folder + name))
            names.append(name);
    }
    return names;
}

} // namespace filelist
