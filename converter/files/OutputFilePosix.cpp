#include "files/OutputFile.h"

#include "files/ConvertError.h"
#include "files/ExtendedAttributes.h"
#include "files/PathNames.h"
#include "files/StatusPosix.h"
#include "files/WrittenOutputs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/random.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace pellucine {

namespace {

constexpr int kMostLinks = 40; // the kernel's own limit when it follows links

std::uint64_t randomSeed() {
    std::uint64_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != sizeof value)
        value = static_cast<std::uint64_t>(::getpid()) << 32 ^ static_cast<std::uint64_t>(std::clock()) ^
                reinterpret_cast<std::uintptr_t>(&value);
    return value;
}

// Names that no one can guess ahead, from one seed per thread (splitmix64): a batch asks for thousands.
std::uint64_t randomNumber() {
    thread_local std::uint64_t state = randomSeed();
    std::uint64_t z = state += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

[[noreturn]] void failIo(const std::string& message) {
    throw ConvertError(ErrorKind::Io, message);
}

[[noreturn]] void failFolder(const std::string& folder, int error) {
    if (error == ENOENT || error == ENOTDIR)
        failIo("output folder " + folder + " does not exist");
    failIo("cannot create a file in output folder " + folder + ": " + std::strerror(error));
}

std::string readLink(const std::string& path, std::size_t sizeHint) {
    std::vector<char> target(sizeHint + 1);
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0)
            failIo("cannot follow the output link " + path + ": " + std::strerror(errno));
        if (static_cast<std::size_t>(length) < target.size())
            return std::string(target.data(), static_cast<std::size_t>(length));
        target.resize(target.size() * 2);
    }
}

// The name a link leads to; a relative target counts from the link's own folder.
std::string linkTarget(const std::string& link, std::size_t sizeHint) {
    const std::string target = readLink(link, sizeHint);
    if (target.starts_with('/') || link.find('/') == std::string::npos)
        return target;
    return joinPath(folderOf(link), target);
}

void refuseUnreplaceable(const struct stat& existing, const FileIdentity& input) {
    if (S_ISDIR(existing.st_mode))
        failIo("output is a folder, not a file");
    if (!S_ISREG(existing.st_mode))
        failIo("output is not a regular file");
    if (identityOf(existing) == input)
        failIo("output is the input file");
}

// O_EXCL under a random name, as mkstemp does, but with mode 0666 so the umask alone decides the
// permissions a new file gets.
TemporaryFile createBeside(const std::string& finalPath) {
    const std::string folder = folderOf(finalPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The process's id tells which converter left a file behind, should one be killed or crash.
        char name[TemporaryFile::kLongestName + 1];
        static const long processId = ::getpid(); // the converter never forks
        std::snprintf(name, sizeof name, ".pellucine-%ld-%016llx.tmp", processId,
                      static_cast<unsigned long long>(randomNumber()));
        try {
            return TemporaryFile(folder, name, 0666);
        } catch (const std::system_error& error) {
            if (error.code().value() != EEXIST && error.code().value() != EINTR)
                failFolder(folder, error.code().value());
        }
    }
    failFolder(folder, EEXIST);
}

// Only an owner may set a file's owner, and only to a group of its own: this keeps what it can.
// Set-user-ID and set-group-ID bits stay only with the owner and group they were set for. A file system
// that keeps no modes (FAT through FUSE) is written without them, as cp writes there. The access list comes
// after the mode, since setting it sets the group's bits to its mask.
void keepOwnerModeAndAttributes(int fd, const std::string& replacedPath, const struct stat& replaced) {
    const bool ownerKept = ::fchown(fd, replaced.st_uid, replaced.st_gid) == 0;
    const bool groupKept = ownerKept || ::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) == 0;
    mode_t mode = replaced.st_mode & 07777;
    if (!ownerKept)
        mode &= ~S_ISUID;
    if (!groupKept)
        mode &= ~S_ISGID;
    if (::fchmod(fd, mode) != 0 && !unsupportedByFileSystem(errno) && errno != EPERM)
        failIo(std::string("cannot give the output the mode of the file it replaces: ") +
               std::strerror(errno));
    copyExtendedAttributes(replacedPath, fd);
}

// Whether `a` and `b` in the folder are one entry: both names lead somewhere, yet the folder lists no two
// entries by them. So it is in a folder that ignores the case of names.
bool oneEntry(int folderFd, const std::string& a, const std::string& b) {
    struct stat st {};
    if (::fstatat(folderFd, a.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstatat(folderFd, b.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    FileDescriptor fd(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* folder = fd ? ::fdopendir(fd.get()) : nullptr;
    if (!folder)
        return false; // can't tell: the rename decides
    fd.release();     // closedir() closes it
    bool listedA = false, listedB = false;
    while (const dirent* entry = ::readdir(folder)) {
        listedA = listedA || a == entry->d_name;
        listedB = listedB || b == entry->d_name;
    }
    ::closedir(folder);
    return !(listedA && listedB);
}

// Where OUT leads, with what is there as the system tells it. Whatever stops the walk short of a name that
// does not exist or is not a link (a missing folder, no permission) stops the temporary file's creation
// too, with its own message.
struct FoundTarget {
    std::string path;
    std::optional<struct stat> existing;
};

FoundTarget followLinksFrom(std::string path) {
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return {std::move(path), std::nullopt};
        if (!S_ISLNK(st.st_mode))
            return {std::move(path), st};
        if (links == kMostLinks)
            failIo("output: too many levels of symbolic links");
        path = linkTarget(path, static_cast<std::size_t>(st.st_size));
    }
}

} // namespace

OutputFile::Target OutputFile::followLinks(std::string out) {
    FoundTarget found = followLinksFrom(std::move(out));
    return {std::move(found.path),
            found.existing ? std::optional(statusFrom(*found.existing)) : std::nullopt};
}

OutputFile OutputFile::create(const std::string& out, const std::string& inputPath, const FileIdentity& input,
                              WrittenOutputs& written, bool plannedNew) {
    FoundTarget final = followLinksFrom(out);
    if (final.existing)
        refuseUnreplaceable(*final.existing, input);
    TemporaryFile temporary = createBeside(final.path);
    const bool taken = final.existing.has_value();
    OutputFile file(std::move(final.path), inputPath, input, std::move(temporary), written,
                    plannedNew || !taken);
    file.removedOnFailure([&] {
        // Refused before a pixel is converted, where it can be told now.
        file.refuseTakenName(file.folderIdentity(), taken);
        if (taken)
            keepOwnerModeAndAttributes(file.m_temporary.fd(), file.m_finalPath, *final.existing);
    });
    return file;
}

void OutputFile::writeAndCommit(const std::function<void(int fd)>& write) {
    removedOnFailure([&] {
        write(m_temporary.fd());
        commit();
    });
}

void OutputFile::removedOnFailure(const std::function<void()>& step) {
    try {
        step();
        return;
    } catch (const ConvertError& error) {
        throwNamingLeftover(error.kind(), error.what());
    } catch (const std::bad_alloc&) {
        throwNamingLeftover(ErrorKind::TooLarge, "out of memory");
    }
}

void OutputFile::throwNamingLeftover(ErrorKind kind, const std::string& reason) {
    const int error = m_temporary.remove();
    if (error == 0)
        throw ConvertError(kind, reason);
    throw ConvertError(kind, reason + "; its temporary file " + m_temporary.path() +
                                 " could not be removed (" + std::strerror(error) + ")");
}

const FileIdentity& OutputFile::folderIdentity() {
    if (!m_folder) {
        struct stat st {};
        if (::fstat(m_temporary.folderFd(), &st) != 0)
            failIo(std::string("cannot look at the output folder: ") + std::strerror(errno));
        m_folder = identityOf(st);
    }
    return *m_folder;
}

bool OutputFile::folderRemoved() const {
    struct stat st {};
    return ::fstat(m_temporary.folderFd(), &st) == 0 && st.st_nlink == 0;
}

void OutputFile::refuseTakenName(const FileIdentity& folder, bool taken) const {
    const std::string name = nameOf(m_finalPath);
    for (const WrittenOutputs::Written& other : m_written.sameButForCase(folder, name)) {
        if (other.name == name)
            failIo("not converted: " + m_finalPath + " would replace " + name + ", written from " +
                   other.input + " in this run");
        if (taken && oneEntry(m_temporary.folderFd(), other.name, name))
            failIo("not converted: " + m_finalPath + " would replace " + other.name + ", written from " +
                   other.input + ": this folder ignores the case of names");
    }
    if (m_mustBeNew && taken)
        failIo("not converted: " + m_finalPath +
               " was made by something else meanwhile, and is left as it is");
}

void OutputFile::commit() {
    if (const int error = m_temporary.close())
        failIo(std::string("cannot write output: ") + std::strerror(error));
    const FileIdentity folder = folderIdentity();
    const std::string name = nameOf(m_finalPath);
    const auto nameTaken = m_written.lockName(folder, name);
    // The final path may have changed while the file was written.
    struct stat st {};
    const bool taken = ::lstat(m_finalPath.c_str(), &st) == 0;
    if (taken)
        refuseUnreplaceable(st, m_input);
    refuseTakenName(folder, taken);
    m_written.add(folder, name, m_inputPath);
    const int error = m_temporary.renameTo(m_finalPath, !m_mustBeNew);
    if (error == 0)
        return;
    m_written.remove(folder, name);
    if (error == EEXIST && m_mustBeNew)
        refuseTakenName(folder, true);
    if (error == ENOENT && folderRemoved())
        failIo("cannot write " + m_finalPath + ": its folder " + folderOf(m_finalPath) +
               " was removed during the conversion");
    failIo("cannot replace " + m_finalPath + ": " + std::strerror(error));
}

} // namespace pellucine
