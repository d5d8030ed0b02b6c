/*
 * Finds the folder that holds the program's own files and builds their full paths:
 * programFolderFor keeps the executable's folder when the samples folder or either pointer file
 * exists there, else takes ../share/pellucine beside it, and gives the result with native
 * separators.
 */
#include "app/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

bool holdsProgramFiles(const QString& folder) {
    const ProgramFiles files = ProgramFiles::in(folder);
    // The skin is optional, so it is not asked for: only these three decide whether the folder is
    // the program's.
    for (const QString& path : {files.samplesFolder, files.handPointer, files.dragPointer})
        if (QFileInfo::exists(path))
            return true;
    return false;
}

} // namespace

ProgramFiles ProgramFiles::in(const QString& programFolder) {
    const auto beside = [&programFolder](const char* name) {
        // The name is joined with "/" and then converted, so "x/o.cjs" takes the platform's
        // separator as well.
        return programFolder + QDir::toNativeSeparators(QLatin1Char('/') + QLatin1String(name));
    };
    return {beside("x/o.cjs"), beside("HAND-M.CUR"), beside("drag.ico"), beside("Samples")};
}

QString programFolderFor(const QString& executableFolder) {
    const QDir folder(executableFolder);
    const QString chosen =
        holdsProgramFiles(folder.absolutePath())
            ? folder.absolutePath()
            : QDir::cleanPath(folder.absoluteFilePath(QStringLiteral("../share/pellucine")));
    return QDir::toNativeSeparators(chosen);
}

QString programFolder() {
    return programFolderFor(QCoreApplication::applicationDirPath());
}
