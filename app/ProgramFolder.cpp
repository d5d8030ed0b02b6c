#include "app/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

bool holdsProgramFiles(const QDir& folder) {
    for (const char* name : {"Samples", "HAND-M.CUR", "drag.ico"})
        if (QFileInfo::exists(folder.filePath(QString::fromLatin1(name))))
            return true;
    return false;
}

} // namespace

QString programFolderFor(const QString& executableFolder) {
    const QDir folder(executableFolder);
    const QString chosen =
        holdsProgramFiles(folder)
            ? folder.absolutePath()
            : QDir::cleanPath(folder.absoluteFilePath(QStringLiteral("../share/pellucine")));
    return QDir::toNativeSeparators(chosen);
}

QString programFolder() {
    return programFolderFor(QCoreApplication::applicationDirPath());
}
