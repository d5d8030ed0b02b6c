/*
 * Works out where each row's result is written, and translates the output settings to and from the
 * converter's words. ResultName::of builds a file name from the input's stem, the suffix and the
 * extension word. The three path functions join that name to a folder and collapse the doubled
 * separators the join leaves. A run copies an OutputChoice, and must call forRows on it before
 * outputPathFor when subfolders are kept, because outputPathFor reads mirroredFrom, which forRows
 * fills from commonFolderOf over all the rows. Each word lookup scans a fixed table and accepts
 * only the exact spelling.
 */
#include "shell/OutputChoice.h"

#include "shell/PathHelpers.h"

#include <QDir>

#include <algorithm>

namespace output_paths {

namespace {

// Looks the value up in a word table and widens its Latin-1 word to a QString. The alpha,
// if-exists and extension words all share this lookup.
template <typename Value, std::size_t N>
QString wordIn(const pellucine::rows::ValueWord<Value> (&words)[N], Value value) {
    const std::string_view word = pellucine::rows::wordOfValue(words, value);
    return QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size()));
}

// Exactly as stored: a word in other letters was never a setting of the window's.
template <typename Value, std::size_t N>
std::optional<Value> valueIn(const pellucine::rows::ValueWord<Value> (&words)[N], const QString& word) {
    // This is a linear scan, so the first entry whose word matches exactly wins.
    for (const pellucine::rows::ValueWord<Value>& entry : words)
        if (word == QLatin1String(entry.word.data(), static_cast<qsizetype>(entry.word.size())))
            return entry.value;
    return std::nullopt;
}

// The converter's --extension words.
constexpr pellucine::rows::ValueWord<Extension> extensionWords[] = {
    {Extension::Tiff, "tiff"},
    {Extension::Tif, "tif"},
};

// A folder's path as its parts; "." and ".." resolved in the text, as the rows are shown.
QStringList partsOf(const QString& folder) {
    // An empty folder, which FolderOf gives for a bare file name, counts as "." here.
    // KeepEmptyParts keeps the empty first part of an absolute path: "/t/a" gives "", "t" and "a".
    return QDir::cleanPath(folder.isEmpty() ? QStringLiteral(".") : folder)
        .split(paths::separatorChar(), Qt::KeepEmptyParts);
}

} // namespace

// For "/in/x.TGA" with suffix "_web" and Tif, the stem "x" becomes "x_web.tif". The input's own
// extension is dropped whatever its case.
QString ResultName::of(const QString& inputPath) const {
    return paths::StripExtension(paths::FileNameOf(inputPath)) + suffix + QLatin1Char('.') +
           wordOf(extension);
}

// Backslash is rejected as well as "/". An empty suffix passes.
bool isNameSuffix(const QString& suffix) {
    return !suffix.contains(QLatin1Char('/')) && !suffix.contains(QLatin1Char('\\')) &&
           !suffix.contains(QChar(u'\0'));
}

// Folder text "/out/" plus the separator gives "/out//x.tiff", which the collapse turns into
// "/out/x.tiff". This is why a final separator on the folder is optional.
QString outputPathInFolder(const QString& folderText, const QString& inputPath, const ResultName& name) {
    return paths::CollapseBackslashes(folderText + paths::separator() + name.of(inputPath));
}

// FolderOf keeps the input's trailing separator, so the join doubles it and the collapse takes one
// away.
QString outputPathBesideInput(const QString& inputPath, const ResultName& name) {
    return paths::CollapseBackslashes(paths::FolderOf(inputPath) + paths::separator() + name.of(inputPath));
}

// An empty list gives an empty string, the same answer as inputs that share no part.
QString commonFolderOf(const QStringList& inputPaths) {
    if (inputPaths.isEmpty())
        return QString();
    // Starts from the first row's parts and trims them, row by row, to the leading run both share.
    // The first row compares with itself and keeps everything.
    QStringList common = partsOf(paths::FolderOf(inputPaths.front()));
    for (const QString& input : inputPaths) {
        const QStringList parts = partsOf(paths::FolderOf(input));
        qsizetype shared = 0;
        while (shared < common.size() && shared < parts.size() && common[shared] == parts[shared])
            ++shared;
        // This only ever shrinks, since shared never exceeds common's size. For example, "/t/a"
        // and "/t/b" share "", "t", so the result is "/t".
        common.resize(shared);
    }
    // An absolute path's first part is empty: what stays of it alone is the root.
    if (common.size() == 1 && common.front().isEmpty())
        return paths::separator();
    // When even the first parts differ, as with "../x" and "a/y", common is empty and so is the
    // result.
    return common.join(paths::separatorChar());
}

QString outputPathMirrored(const QString& folderText, const QString& commonFolder, const QString& inputPath,
                           const ResultName& name) {
    // cleanPath resolves "." and "..", and it drops FolderOf's final separator. This makes the
    // folder comparable with commonFolderOf's text, which is built from parts cleaned the same
    // way.
    const QString folder = QDir::cleanPath(paths::FolderOf(inputPath));
    QString below;
    if (commonFolder.isEmpty()) {
        below = folder; // relative rows that start apart keep their whole folder
    } else if (folder != commonFolder) {
        // The prefix ends in a separator so that "/t/ab" is not taken as lying below "/t/a". The
        // root "/" already ends in one.
        const QString prefix =
            commonFolder.endsWith(paths::separatorChar()) ? commonFolder : commonFolder + paths::separator();
        // For common "/t" and folder "/t/a/b", below is "a/b". A folder outside commonFolder
        // leaves below empty, so its result goes straight into folderText.
        if (folder.startsWith(prefix))
            below = folder.mid(prefix.size());
    }
    // A part that climbs out would put the result outside the chosen folder.
    const QStringList belowParts = below.split(paths::separatorChar());
    // An absolute below, or one that is just ".", is also cleared. For example, a relative
    // "../x.tga" keeps its whole folder "..", and that is dropped here, so its result lands in
    // folderText itself.
    if (below.startsWith(paths::separatorChar()) || belowParts.contains(QStringLiteral("..")) ||
        below == QStringLiteral("."))
        below.clear();
    // Only a nonempty below gets a separator, so the flat case joins exactly like
    // outputPathInFolder.
    const QString subfolder = below.isEmpty() ? QString() : below + paths::separator();
    return paths::CollapseBackslashes(folderText + paths::separator() + subfolder + name.of(inputPath));
}

// The word comes from the converter's compressionName. compressionOf reverses it by scanning
// compressionMethods, and the tests check that round trip for every method.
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

QString wordOf(AlphaMode alpha) {
    return wordIn(pellucine::rows::alphaModeWords, alpha);
}

std::optional<AlphaMode> alphaModeOf(const QString& word) {
    return valueIn(pellucine::rows::alphaModeWords, word);
}

QString wordOf(IfExists ifExists) {
    return wordIn(pellucine::rows::ifExistsWords, ifExists);
}

std::optional<IfExists> ifExistsOf(const QString& word) {
    return valueIn(pellucine::rows::ifExistsWords, word);
}

// Unlike the other choices, this one uses the local extensionWords table.
QString wordOf(Extension extension) {
    return wordIn(extensionWords, extension);
}

std::optional<Extension> extensionOf(const QString& word) {
    return valueIn(extensionWords, word);
}

std::optional<int> resolutionOf(const QString& text) {
    // Digits only: no sign, no spaces, no digits of other scripts.
    if (text.isEmpty() || text.size() > 7 || !std::all_of(text.begin(), text.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        }))
        return std::nullopt;
    const int ppi = text.toInt();
    // "1000001" passes the digit test but fails here, as does "0".
    if (ppi < LowestResolution || ppi > HighestResolution)
        return std::nullopt;
    return ppi;
}

// The stored options stay untouched because only the copy changes. mirroredFrom is left empty when
// subfolders aren't kept.
OutputChoice OutputChoice::forRows(const QStringList& inputPaths) const {
    OutputChoice choice = *this;
    choice.mirroredFrom = keepSubfolders ? commonFolderOf(inputPaths) : QString();
    return choice;
}

std::optional<QString> OutputChoice::outputPathFor(const QString& inputPath) const {
    // keepSubfolders matters only with ChosenFolder. BesideInput ignores it, as the tests show.
    switch (place) {
    case Place::ChosenFolder:
        return keepSubfolders ? outputPathMirrored(folderText, mirroredFrom, inputPath, name)
                              : outputPathInFolder(folderText, inputPath, name);
    case Place::BesideInput:
        return outputPathBesideInput(inputPath, name);
    case Place::None:
        break;
    }
    // Reached for Place::None, and for any value outside the three enumerators.
    return std::nullopt;
}

bool OutputChoice::hasOutputFolder() const {
    // The folder text is tested whichever option is selected, as it always was.
    return paths::IsFolder(folderText) || place == Place::BesideInput;
}

// Only ChosenFolder writes into folderText, so the other places never report a long path.
bool OutputChoice::folderPathTooLong() const {
    return place == Place::ChosenFolder && paths::IsTooLongAPath(folderText);
}

} // namespace output_paths
