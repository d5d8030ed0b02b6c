#include "convert/ConverterStaging.h"

#include "platform/PrivateFolder.h"
#include "platform/StepFailure.h"
#include "shell/EventPump.h"
#include "shell/PathHelpers.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <optional>

namespace {

QByteArray sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

std::optional<QByteArray> sha256Of(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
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
    if (QFile::remove(path))
        return;
    try {
        ForceDeleteFile(path);
    } catch (const std::exception&) {
        // The file stays; the next run checks whatever it finds there.
    }
}

void ForceDeleteFile(const QString& path) {
    // A file's read-only mark never keeps it from being deleted here: the forced delete is one more
    // delete, with the reason when the file still stays.
    QFile file(path);
    if (!file.remove())
        throw StepFailure(file.errorString());
}
