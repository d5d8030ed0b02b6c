#pragma once

#include <optional>

#include <QString>

// Where a row's result goes: its input's stem with ".tiff", in the folder the user named (with or
// without a final separator) or beside the input.
namespace output_paths {

QString outputPathInFolder(const QString& folderText, const QString& inputPath);
QString outputPathBesideInput(const QString& inputPath);

// The output option and folder text as they stood at one moment: a run takes one when it starts
// and keeps it, so that nothing typed or clicked during the run moves its results.
struct OutputChoice {
    enum class Place { ChosenFolder, BesideInput, None };
    Place place = Place::None;
    QString folderText;

    // The output path of a row; nothing when no option was selected.
    std::optional<QString> outputPathFor(const QString& inputPath) const;
    // Whether results have somewhere to go: beside their inputs, or an existing chosen folder.
    bool hasOutputFolder() const;
};

} // namespace output_paths
