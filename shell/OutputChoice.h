#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "converter/contract/Compression.h"
#include "converter/contract/RowOptions.h"

// Where a row's result goes: its input's stem with the name suffix and ".tiff" or ".tif", in the folder
// the user named (with or without a final separator, and under the input's own subfolder when
// subfolders are kept) or beside the input; and how the converter writes it. The window's options keep
// the choice; a run works out its rows' outputs from a copy of it.
namespace output_paths {

enum class Extension { Tiff, Tif };

// How a result is named after its input: the input's stem, then the suffix, then the extension. The
// window names each output itself, so that its checks of a run's outputs see the names written.
struct ResultName {
    QString suffix{};
    Extension extension = Extension::Tiff;

    QString of(const QString& inputPath) const;
    bool operator==(const ResultName&) const = default;
};

// Whether a suffix can stay part of a file's name: no separator and no NUL, as the converter's
// --suffix takes it.
bool isNameSuffix(const QString& suffix);

QString outputPathInFolder(const QString& folderText, const QString& inputPath, const ResultName& name = {});
QString outputPathBesideInput(const QString& inputPath, const ResultName& name = {});

// The deepest folder that holds every input, without a final separator ("/" for the root); empty when
// the inputs share none (relative paths that start apart).
QString commonFolderOf(const QStringList& inputPaths);
// The input's result under folderText at the input's place relative to commonFolder, as the batch
// form's -d mirrors a tree. An input outside commonFolder goes straight into folderText.
QString outputPathMirrored(const QString& folderText, const QString& commonFolder, const QString& inputPath,
                           const ResultName& name = {});

using Compression = pellucine::Compression;
using AlphaMode = pellucine::rows::AlphaMode;
using IfExists = pellucine::rows::IfExists;

// The converter's word for each choice (-c, --alpha, --if-exists, --extension), which is also the stored
// setting; and back, nothing for a word that names none, exactly as the converter spells it.
QString wordOf(Compression compression);
std::optional<Compression> compressionOf(const QString& word);
QString wordOf(AlphaMode alpha);
std::optional<AlphaMode> alphaModeOf(const QString& word);
QString wordOf(IfExists ifExists);
std::optional<IfExists> ifExistsOf(const QString& word);
QString wordOf(Extension extension);
std::optional<Extension> extensionOf(const QString& word);

// The pixels per inch the window offers: whole numbers, up to the converter's own limit of 1000000,
// beyond any scanner or printer.
inline constexpr int LowestResolution = 1;
inline constexpr int HighestResolution = 1'000'000;
// Nothing for a text that is no whole number within them.
std::optional<int> resolutionOf(const QString& text);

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
    ResultName name{};
    // Pixels per inch written into every result; nothing for what each TGA says.
    std::optional<int> resolution{};
    AlphaMode alpha = AlphaMode::Keep;
    bool embedSrgb = false;
    IfExists ifExists = IfExists::Replace;

    // Whether up-to-date outputs are left as they are: the converter takes -u only where results
    // replace what is there, as the other two ways leave every output there alone anyway.
    bool updates() const { return skipConverted && ifExists == IfExists::Replace; }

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
