#pragma once

#include <optional>
#include <string_view>

#include <QString>
#include <QStringList>

// Where a row's result goes: its input's stem with ".tiff", in the folder the user named (with or
// without a final separator, and under the input's own subfolder when subfolders are kept) or beside
// the input; and how the converter writes it.
namespace output_paths {

QString outputPathInFolder(const QString& folderText, const QString& inputPath);
QString outputPathBesideInput(const QString& inputPath);

// The deepest folder that holds every input, without a final separator ("/" for the root); empty when
// the inputs share none (relative paths that start apart).
QString commonFolderOf(const QStringList& inputPaths);
// The input's result under folderText at the input's place relative to commonFolder, as the batch
// form's -d mirrors a tree. An input outside commonFolder goes straight into folderText.
QString outputPathMirrored(const QString& folderText, const QString& commonFolder, const QString& inputPath);

// The TIFF compressions the window offers, in the order it offers them.
enum class Compression { None, Lzw, Deflate, Zstd, PackBits };

struct CompressionName {
    Compression compression;
    std::string_view word; // the converter's -c word, which is also the stored setting
    std::string_view caption;
};

inline constexpr CompressionName compressionNames[] = {
    {Compression::None, "none", "None"},
    {Compression::Lzw, "lzw", "LZW"},
    {Compression::Deflate, "deflate", "Deflate"},
    {Compression::Zstd, "zstd", "ZSTD"},
    {Compression::PackBits, "packbits", "PackBits"},
};

QString wordOf(Compression compression);
// Nothing for a word the window does not offer.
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
    // The converter's options for every row: its -c word, -u, and -p for subfolders kept, each only
    // where it is not the default.
    QStringList converterOptions() const;

    // With subfolders kept, the folder the rows are mirrored from; forRows() sets it.
    QString mirroredFrom{};
};

} // namespace output_paths
