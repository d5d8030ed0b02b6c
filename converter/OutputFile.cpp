/*
 * Creates a result file under a random temporary name in the final path's folder, and on commit()
 * closes it and renames it over the final path. The destructor closes and unlinks whatever
 * temporary path is still recorded. commit() clears that path only after a successful rename, so a
 * failed close or rename still leaves the temporary file for the destructor to remove.
 */
#include "OutputFile.h"

#include "ConvertError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>
#include <utility>

namespace pellucine {

namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::uint64_t randomNumber() {
    std::uint64_t value = 0;
    // A short or failed getrandom, which does not wait here, falls back to mixing the process id,
    // the processor clock and a stack address; a weaker number only costs extra attempts, since
    // O_EXCL refuses a name already taken.
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != sizeof value)
        value = static_cast<std::uint64_t>(::getpid()) << 32 ^ static_cast<std::uint64_t>(std::clock()) ^
                reinterpret_cast<std::uintptr_t>(&value);
    return value;
}

[[noreturn]] void failFolder(const std::string& folder, int error) {
    if (error == ENOENT || error == ENOTDIR)
        throw ConvertError(ErrorKind::Io, "output folder " + folder + " does not exist");
    throw ConvertError(ErrorKind::Io,
                       "cannot create a file in output folder " + folder + ": " + std::strerror(error));
}

} // namespace

OutputFile OutputFile::create(const std::string& finalPath) {
    const std::string folder = folderOf(finalPath);
    OutputFile file;
    file.m_finalPath = finalPath;
    // O_EXCL under a random name, as mkstemp does, but with mode 0666 so the umask alone decides the
    // permissions the finished file keeps.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "/.pellucine-%016llx.tmp",
                      static_cast<unsigned long long>(randomNumber()));
        std::string path = (folder == "/" ? std::string() : folder) + name;
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file.m_fd = fd;
            file.m_temporaryPath = std::move(path);
            return file;
        }
        // EEXIST means the name was taken and EINTR that open was interrupted: both try a new
        // name, while any other error concerns the folder and ends the attempt.
        if (errno != EEXIST && errno != EINTR)
            failFolder(folder, errno);
    }
    failFolder(folder, EEXIST);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : m_finalPath(std::move(other.m_finalPath)), m_temporaryPath(std::move(other.m_temporaryPath)),
      m_fd(std::exchange(other.m_fd, -1)) {
    // The moved-from string is emptied explicitly so that the moved-from object's destructor never
    // unlinks the file the new object now owns.
    other.m_temporaryPath.clear();
}

OutputFile::~OutputFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temporaryPath.empty())
        ::unlink(m_temporaryPath.c_str());
}

void OutputFile::commit() {
    // The descriptor is taken out before closing, so the destructor never closes it again, even
    // when close fails.
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0)
        throw ConvertError(ErrorKind::Io, std::string("cannot write output: ") + std::strerror(errno));
    if (::rename(m_temporaryPath.c_str(), m_finalPath.c_str()) != 0)
        throw ConvertError(ErrorKind::Io, "cannot replace " + m_finalPath + ": " + std::strerror(errno));
    m_temporaryPath.clear();
}

} // namespace pellucine
