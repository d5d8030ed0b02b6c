/*
 * Builds where each result goes: the input's file name through StripExtension, with ".tiff" added,
 * joined to the folder text or to the input's own folder. OutputChoice picks between them by its
 * place.
 */
#include "options/OutputPaths.h"

#include "shell/PathHelpers.h"

namespace output_paths {

namespace {

QString outputNameFor(const QString& inputPath) {
    return paths::StripExtension(paths::FileNameOf(inputPath)) + QStringLiteral(".tiff");
}

} // namespace

QString outputPathInFolder(const QString& folderText, const QString& inputPath) {
    // A separator is added whether or not folderText ends in one; the joined text then goes
    // through CollapseBackslashes.
    return paths::CollapseBackslashes(folderText + paths::separator() + outputNameFor(inputPath));
}

QString outputPathBesideInput(const QString& inputPath) {
    return paths::CollapseBackslashes(paths::FolderOf(inputPath) + paths::separator() +
                                      outputNameFor(inputPath));
}

std::optional<QString> OutputChoice::outputPathFor(const QString& inputPath) const {
    switch (place) {
    case Place::ChosenFolder:
        return outputPathInFolder(folderText, inputPath);
    case Place::BesideInput:
        return outputPathBesideInput(inputPath);
    case Place::None:
        break;
    }
    return std::nullopt;
}

// With BesideInput this is true whatever the folder text; with ChosenFolder or None it is true
// only when IsFolder accepts the text.
bool OutputChoice::hasOutputFolder() const {
    // The folder text is tested whichever option is selected, as it always was.
    return paths::IsFolder(folderText) || place == Place::BesideInput;
}

} // namespace output_paths
