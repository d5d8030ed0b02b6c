#include "filelist/SelectionText.h"

#include "shell/PathHelpers.h"

namespace filelist {

namespace {

// The folder part of a path, with the separator that ends it: "/f/one/" for "/f/one/a.tga".
QString folderPartOf(const QString& path) {
    return path.left(path.lastIndexOf(paths::separator()) + 1);
}

// The longest folder, ending in a separator, that holds both.
QString sharedFolder(const QString& a, const QString& b) {
    qsizetype common = 0;
    while (common < a.size() && common < b.size() && a[common] == b[common])
        ++common;
    return folderPartOf(a.left(common));
}

} // namespace

qsizetype selectionLength(const QStringList& chosenFiles) {
    if (chosenFiles.isEmpty())
        return 0;
    if (chosenFiles.size() == 1)
        return chosenFiles.front().size() + 1;
    QString folder = folderPartOf(chosenFiles.front());
    for (const QString& file : chosenFiles)
        folder = sharedFolder(folder, folderPartOf(file));
    // The folder is named without its final separator, except the root.
    qsizetype length = (folder.size() > 1 ? folder.size() - 1 : folder.size()) + 1;
    for (const QString& file : chosenFiles)
        length += file.size() - folder.size() + 1;
    return length + 1;
}

bool selectionFitsBuffer(const QStringList& chosenFiles) {
    return selectionLength(chosenFiles) <= OpenFilesBufferSize;
}

} // namespace filelist
