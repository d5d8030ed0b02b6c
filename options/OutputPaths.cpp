#include "options/OutputPaths.h"

#include "shell/PathHelpers.h"

namespace output_paths {

namespace {

QString outputNameFor(const QString& inputPath) {
    return paths::StripExtension(paths::FileNameOf(inputPath)) + QStringLiteral(".tiff");
}

} // namespace

QString outputPathInFolder(const QString& folderText, const QString& inputPath) {
    return paths::CollapseBackslashes(folderText + paths::separator() + outputNameFor(inputPath));
}

QString outputPathBesideInput(const QString& inputPath) {
    return paths::CollapseBackslashes(paths::FolderOf(inputPath) + paths::separator() +
                                      outputNameFor(inputPath));
}

} // namespace output_paths
