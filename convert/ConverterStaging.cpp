/*
 * Names the staged converter's files inside a run folder, and writes the carried converter there
 * unless the file already present matches it. The size, link, type and owner-execute checks come
 * before hashing, so most mismatches are found without reading the file. WriteNewFile and
 * RemoveFile both call pumpEvents before touching the disk.
 */
#include "convert/ConverterStaging.h"

#include "platform/PrivateFolder.h"
#include "shell/EventPump.h"
#include "shell/PathHelpers.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

QByteArray sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

std::optional<QByteArray> sha256Of(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A file that can't be opened or read gives no digest, and nullopt never equals the
    // converter's hash, so that file is written again.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return std::nullopt;
    return hash.result();
}

// A regular file of our own, reached without a link, executable by us and holding exactly the
// converter: anything less is written again.
bool holdsConverter(const QString& path, const QByteArray& converter) {
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() != converter.size() ||
        !info.permission(QFileDevice::ExeOwner))
        return false;
    return sha256Of(path) == sha256(converter);
}

} // namespace

QString converterFileName() {
    // The suffix macro joins the literal at compile time.
    return QStringLiteral("pellucine-convert" PELLUCINE_EXECUTABLE_SUFFIX);
}

QString ConverterPath(const QString& runFolder) {
    return runFolder + paths::separator() + converterFileName();
}

QString errorOutputPathFor(const QString& converterPath) {
    return converterPath + QStringLiteral(".stderr");
}

void StageConverter(const QByteArray& converter, const QString& converterPath) {
    if (!holdsConverter(converterPath, converter))
        WriteNewFile(converter, converterPath);
}

void WriteNewFile(const QByteArray& bytes, const QString& path) {
    pumpEvents();
    replaceFileAtomically(path, bytes);
}

void RemoveFile(const QString& path) {
    pumpEvents();
    QFile::remove(path);
}
