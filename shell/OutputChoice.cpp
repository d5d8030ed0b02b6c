#include "shell/OutputChoice.h"

#include "shell/PathHelpers.h"

#include <QDir>

namespace output_paths {

namespace {

QString outputNameFor(const QString& inputPath) {
    return paths::StripExtension(paths::FileNameOf(inputPath)) + QStringLiteral(".tiff");
}

// A folder's path as its parts; "." and ".." resolved in the text, as the rows are shown.
QStringList partsOf(const QString& folder) {
    return QDir::cleanPath(folder.isEmpty() ? QStringLiteral(".") : folder)
        .split(paths::separatorChar(), Qt::KeepEmptyParts);
}

} // namespace

QString outputPathInFolder(const QString& folderText, const QString& inputPath) {
    return paths::CollapseBackslashes(folderText + paths::separator() + outputNameFor(inputPath));
}

QString outputPathBesideInput(const QString& inputPath) {
    return paths::CollapseBackslashes(paths::FolderOf(inputPath) + paths::separator() +
                                      outputNameFor(inputPath));
}

QString commonFolderOf(const QStringList& inputPaths) {
    if (inputPaths.isEmpty())
        return QString();
    QStringList common = partsOf(paths::FolderOf(inputPaths.front()));
    for (const QString& input : inputPaths) {
        const QStringList parts = partsOf(paths::FolderOf(input));
        qsizetype shared = 0;
        while (shared < common.size() && shared < parts.size() && common[shared] == parts[shared])
            ++shared;
        common.resize(shared);
    }
    // An absolute path's first part is empty: what stays of it alone is the root.
    if (common.size() == 1 && common.front().isEmpty())
        return paths::separator();
    return common.join(paths::separatorChar());
}

QString outputPathMirrored(const QString& folderText, const QString& commonFolder, const QString& inputPath) {
    const QString folder = QDir::cleanPath(paths::FolderOf(inputPath));
    QString below;
    if (commonFolder.isEmpty()) {
        below = folder; // relative rows that start apart keep their whole folder
    } else if (folder != commonFolder) {
        const QString prefix =
            commonFolder.endsWith(paths::separatorChar()) ? commonFolder : commonFolder + paths::separator();
        if (folder.startsWith(prefix))
            below = folder.mid(prefix.size());
    }
    // A part that climbs out would put the result outside the chosen folder.
    const QStringList belowParts = below.split(paths::separatorChar());
    if (below.startsWith(paths::separatorChar()) || belowParts.contains(QStringLiteral("..")) ||
        below == QStringLiteral("."))
        below.clear();
    const QString subfolder = below.isEmpty() ? QString() : below + paths::separator();
    return paths::CollapseBackslashes(folderText + paths::separator() + subfolder + outputNameFor(inputPath));
}

QString wordOf(Compression compression) {
    const std::string_view word = pellucine::compressionName(compression);
    return QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size()));
}

std::optional<Compression> compressionOf(const QString& word) {
    // Exactly as stored: a word in other letters was never a setting of the window's.
    for (const pellucine::CompressionMethod& method : pellucine::compressionMethods)
        if (word == QLatin1String(method.word.data(), static_cast<qsizetype>(method.word.size())))
            return method.compression;
    return std::nullopt;
}

OutputChoice OutputChoice::forRows(const QStringList& inputPaths) const {
    OutputChoice choice = *this;
    choice.mirroredFrom = keepSubfolders ? commonFolderOf(inputPaths) : QString();
    return choice;
}

std::optional<QString> OutputChoice::outputPathFor(const QString& inputPath) const {
    switch (place) {
    case Place::ChosenFolder:
        return keepSubfolders ? outputPathMirrored(folderText, mirroredFrom, inputPath)
                              : outputPathInFolder(folderText, inputPath);
    case Place::BesideInput:
        return outputPathBesideInput(inputPath);
    case Place::None:
        break;
    }
    return std::nullopt;
}

bool OutputChoice::hasOutputFolder() const {
    // The folder text is tested whichever option is selected, as it always was.
    return paths::IsFolder(folderText) || place == Place::BesideInput;
}

bool OutputChoice::folderPathTooLong() const {
    return place == Place::ChosenFolder && paths::IsTooLongAPath(folderText);
}

} // namespace output_paths
