#include "platform/PrivateFolder.h"

#include "platform/FileDescriptor.h"
#include "platform/StepFailure.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString describeError(int error, const QString& path) {
    return qt_error_string(error) + QStringLiteral(": ") + QDir::toNativeSeparators(path);
}

QString baseTempFolder() {
    for (const char* variable : {"TEMP", "TMPDIR"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return value;
    }
    return QStringLiteral("/tmp");
}

QString joined(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

[[noreturn]] void refuse(const QString& folder) {
    throw StepFailure(QStringLiteral("Permission denied: ") + folder +
                      QStringLiteral(" is not a private folder of this user"));
}

// Opening without following a link and asking the open folder closes the gap between a check of
// the name and its use.
void checkPrivate(const QString& folder) {
    const FileDescriptor opened(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.valid()) {
        if (errno == ELOOP || errno == ENOTDIR)
            refuse(folder);
        throw StepFailure(describeError(errno, folder));
    }
    struct stat status {};
    if (::fstat(opened.get(), &status) != 0)
        throw StepFailure(describeError(errno, folder));
    const bool ownerOnly = (status.st_mode & 0777) == 0700;
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() || !ownerOnly)
        refuse(folder);
}

class TemporaryName {
public:
    explicit TemporaryName(QByteArray name) : m_name(std::move(name)) {}
    ~TemporaryName() {
        if (!m_kept)
            ::unlink(m_name.constData());
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    void keep() { m_kept = true; }

private:
    QByteArray m_name;
    bool m_kept = false;
};

void writeAll(int fd, const QByteArray& bytes, const QString& path) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throw StepFailure(describeError(errno, path));
        done += written;
    }
}

} // namespace

QString privateTempFolder() {
    const QString folder =
        joined(baseTempFolder(), QStringLiteral("pellucine-") + QString::number(::geteuid()));
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        throw StepFailure(describeError(errno, folder));
    checkPrivate(folder);
    return folder;
}

void replaceFileAtomically(const QString& path, const QByteArray& bytes) {
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary = target + ".XXXXXX";
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.valid())
        throw StepFailure(describeError(errno, path));
    TemporaryName cleanup(temporary);
    if (::fchmod(file.get(), 0700) != 0)
        throw StepFailure(describeError(errno, path));
    writeAll(file.get(), bytes, path);
    if (file.reset() != 0)
        throw StepFailure(describeError(errno, path));
    if (::rename(temporary.constData(), target.constData()) != 0)
        throw StepFailure(describeError(errno, path));
    cleanup.keep();
}
