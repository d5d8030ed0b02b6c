#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "converter/contract/Compression.h"

// Where a row's result goes: its input's stem with ".tiff", in the folder the user named (with or
// without a final separator, and under the input's own subfolder when subfolders are kept) or beside
// the input; and how the converter writes it. The window's options keep the choice; a run works out
// its rows' outputs from a copy of it.
namespace output_paths {

QString outputPathInFolder(const QString& folderText, const QString& inputPath);
QString outputPathBesideInput(const QString& inputPath);

// The deepest folder that holds every input, without a final separator ("/" for the root); empty when
// the inputs share none (relative paths that start apart).
QString commonFolderOf(const QStringList& inputPaths);
// The input's result under folderText at the input's place relative to commonFolder, as the batch
// form's -d mirrors a tree. An input outside commonFolder goes straight into folderText.
QString outputPathMirrored(const QString& folderText, const QString& commonFolder, const QString& inputPath);

using Compression = pellucine::Compression;

// The converter's -c word for a method, which is also the stored setting.
QString wordOf(Compression compression);
// Nothing for a word that names no method, exactly as the converter spells it.
std::optional<Compression> compressionOf(const QString& word);

// The output options as they stood at one moment: a run takes one when it starts and keeps it, so
// that nothing typed or clicked during the run moves its results or changes how they are written.
struct OutputChoice {
    enum class Place { ChosenFolder, BesideInput, None };
    Place place = Place::None;
    QString folderText{};
    // With ChosenFolder only: each result at its input's place below the rows' common folder.
    bool keepSubfolders = false;
    Compression compression = Compression::None;
    // Leaves an output that is not older than its input as it is.
    bool skipConverted = false;

    // The same choice for these rows: with subfolders kept, the folder they are mirrored from.
    OutputChoice forRows(const QStringList& inputPaths) const;

    // The output path of a row; nothing when no option was selected.
    std::optional<QString> outputPathFor(const QString& inputPath) const;
    // Whether results have somewhere to go: beside their inputs, or an existing chosen folder.
    bool hasOutputFolder() const;
    // Why the chosen folder can't be used when it is there but its path is too long to write into.
    bool folderPathTooLong() const;
    // With subfolders kept, the folder the rows are mirrored from; forRows() sets it.
    QString mirroredFrom{};

    bool operator==(const OutputChoice&) const = default;
};

} // namespace output_paths
