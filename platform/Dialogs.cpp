#include "platform/Dialogs.h"

#include <QDir>

QString displayedText(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

namespace {

// The folder part of a path, with the separator that ends it: "/f/one/" for "/f/one/a.tga".
QString folderPartOf(const QString& path) {
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The longest folder, ending in a separator, that holds both.
QString sharedFolder(const QString& a, const QString& b) {
    qsizetype common = 0;
    while (common < a.size() && common < b.size() && a[common] == b[common])
        ++common;
    return folderPartOf(a.left(common));
}

} // namespace

QString selectionTextOf(const QStringList& chosenFiles) {
    if (chosenFiles.isEmpty())
        return QString();
    if (chosenFiles.size() == 1)
        return QDir::toNativeSeparators(chosenFiles.front());
    QString folder = folderPartOf(chosenFiles.front());
    for (const QString& file : chosenFiles)
        folder = sharedFolder(folder, folderPartOf(file));
    // The folder without its final separator, except the root, as the dialog names folders.
    const QString shownFolder = folder.size() > 1 ? folder.chopped(1) : folder;
    QString selection = QDir::toNativeSeparators(shownFolder);
    for (const QString& file : chosenFiles)
        selection += QChar(u'\0') + QDir::toNativeSeparators(file.mid(folder.size()));
    return selection;
}
