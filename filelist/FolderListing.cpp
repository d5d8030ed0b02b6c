/*
 * Picks a folder's files by a wildcard that ignores letter case and returns their names in name
 * order, comparing case-folded code points.
 */
#include "filelist/FolderListing.h"

#include "filelist/NameOrder.h"

#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "shell/PathHelpers.h"

#include <QFile>
#include <QList>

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
            // The star and the name position are remembered, so that a later mismatch can let the
            // star take one more character.
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (starAt >= 0) {
            // Back to just after the star, which now covers one more character: "*.tga" against
            // "a.b.tga" first pairs the pattern's dot with the first dot, fails at "b", and
            // retries until it pairs with the second dot.
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    // Stars left at the pattern's end match the empty rest of the name.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

bool matchesWildcard(const QString& name, const QString& pattern) {
    const QList<uint> foldedName = name.toCaseFolded().toUcs4();
    if (matchesFolded(foldedName, pattern.toCaseFolded().toUcs4()))
        return true;
    // For "*.*" the name "readme" fails the first try, having no dot, and matches the second try
    // against "*".
    return pattern.endsWith(QLatin1String(".*")) &&
           matchesFolded(foldedName, pattern.chopped(2).toCaseFolded().toUcs4());
}

QStringList ListFilesInFolder(QString folder, const QString& pattern) {
    // The separator lets each name be joined straight onto the folder for the existence test.
    if (!folder.endsWith(paths::separator()))
        folder += paths::separator();
    QStringList names;
    for (const files::DirectoryEntry& entry : files::listDirectory(folder).entries) {
        if (entry.isFolder)
            continue;
        const QString name = decodePath(entry.nativeName);
        // A name must match and its joined path must be an existing file.
        if (matchesWildcard(name, pattern) && files::IsExistingFile(folder + name))
            names.append(name);
    }
    sortByName(names);
    return names;
}

} // namespace filelist
