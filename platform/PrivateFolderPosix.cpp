#include "platform/PrivateFolder.h"

#include "platform/FileDescriptor.h"
#include "platform/NativePath.h"
#include "platform/StepFailure.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
        ::open(encodePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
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

QString temporaryFolder() {
    return baseTempFolder();
}

QString privateTempFolder() {
    const QString folder =
        joined(baseTempFolder(), QStringLiteral("pellucine-") + QString::number(::geteuid()));
    if (::mkdir(encodePath(folder).constData(), 0700) != 0 && errno != EEXIST)
        throw StepFailure(describeError(errno, folder));
    checkPrivate(folder);
    return folder;
}

void replaceFileAtomically(const QString& path, const QByteArray& bytes) {
    const QByteArray target = encodePath(path);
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

namespace {

constexpr std::string_view RunFolderPrefix = "run-";
// A run folder is made under this name first; mkdtemp fills in the X's.
constexpr std::string_view UnheldPrefix = "new-";
constexpr std::string_view UnheldTemplate = "new-XXXXXX";
static_assert(UnheldTemplate.starts_with(UnheldPrefix));
// An unheld folder lives from its mkdtemp to its rename, a moment; one older than this was left by a
// program that ended in between.
constexpr std::chrono::seconds UnheldFolderLifetime{60};

// The names in an open folder, without "." and "..".
std::vector<QByteArray> namesIn(int folderFd) {
    std::vector<QByteArray> names;
    const int listingFd = ::dup(folderFd);
    const DirectoryHandle listing(listingFd >= 0 ? ::fdopendir(listingFd) : nullptr);
    if (!listing) {
        if (listingFd >= 0)
            ::close(listingFd);
        return names;
    }
    while (const dirent* entry = ::readdir(listing.get()))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    return names;
}

// Removes a folder left by a run that no longer runs: one nobody holds. The lock is kept while its
// files go, so a run can't be mid-way when its folder is taken.
void removeIfAbandoned(int privateFd, const char* name) {
    const FileDescriptor folder(::openat(privateFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid() || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    for (const QByteArray& file : namesIn(folder.get()))
        ::unlinkat(folder.get(), file.constData(), 0);
    ::unlinkat(privateFd, name, AT_REMOVEDIR);
}

// An unheld folder is always empty. One that another run has only just made is left alone: it may
// not be locked yet.
void removeIfLeftUnheld(int privateFd, const char* name) {
    const FileDescriptor folder(::openat(privateFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!folder.valid() || ::fstat(folder.get(), &status) != 0 ||
        ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    const auto made = std::chrono::system_clock::from_time_t(status.st_mtime);
    if (std::chrono::system_clock::now() - made > UnheldFolderLifetime)
        ::unlinkat(privateFd, name, AT_REMOVEDIR);
}

void removeAbandonedRunFolders(const QString& privateFolder) {
    const FileDescriptor folder(
        ::open(encodePath(privateFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        return;
    for (const QByteArray& name : namesIn(folder.get())) {
        if (name.startsWith(QByteArrayView(RunFolderPrefix)))
            removeIfAbandoned(folder.get(), name.constData());
        else if (name.startsWith(QByteArrayView(UnheldPrefix)))
            removeIfLeftUnheld(folder.get(), name.constData());
    }
}

// "…/new-a1B2c3" becomes "…/run-a1B2c3": the same random part under the run folders' prefix.
QByteArray heldNameOf(const QByteArray& unheld) {
    const qsizetype prefixAt = unheld.size() - static_cast<qsizetype>(UnheldTemplate.size());
    return unheld.first(prefixAt) + QByteArray(RunFolderPrefix.data(), RunFolderPrefix.size()) +
           unheld.sliced(prefixAt + static_cast<qsizetype>(UnheldPrefix.size()));
}

} // namespace

RunFolder RunFolder::create() {
    const QString privateFolder = privateTempFolder();
    removeAbandonedRunFolders(privateFolder);
    // Made under another name and locked before it takes a run folder's name, so that no other run
    // ever sees a run folder unheld.
    QByteArray unheld = encodePath(joined(privateFolder, QString::fromLatin1(UnheldTemplate)));
    if (!::mkdtemp(unheld.data()))
        throw StepFailure(describeError(errno, privateFolder));
    FileDescriptor lock(::open(unheld.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const QByteArray held = heldNameOf(unheld);
    if (!lock.valid() || ::flock(lock.get(), LOCK_EX) != 0 ||
        ::rename(unheld.constData(), held.constData()) != 0) {
        const int error = errno;
        ::rmdir(unheld.constData());
        throw StepFailure(describeError(error, privateFolder));
    }
    return RunFolder(decodePath(held), std::move(lock));
}

RunFolder::RunFolder(QString path, FileDescriptor lock) : m_path(std::move(path)), m_lock(std::move(lock)) {}
RunFolder::RunFolder(RunFolder&&) noexcept = default;
RunFolder::~RunFolder() = default;

void RunFolder::remove() {
    ::rmdir(encodePath(m_path).constData());
}
