/*
 * Copies the extended attributes of a file named by path, without following a link, onto an
 * already open descriptor. It lists the names with llistxattr, reads each value with lgetxattr and
 * writes it with fsetxattr, using readGrowing for both reads. A file system that keeps no
 * attributes, and permission errors on the privileged namespaces, are passed over. Any other
 * failure throws ConvertError of kind Io.
 */
#include "files/ExtendedAttributes.h"

#include "files/ConvertError.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <sys/xattr.h>
#include <vector>

namespace pellucine {

namespace {

[[noreturn]] void cannotKeep(std::string_view what, int error) {
    throw ConvertError(ErrorKind::Io, "cannot give the output the " + std::string(what) +
                                          " of the file it replaces: " + std::strerror(error));
}

// Namespaces only a privileged process writes (trusted.*, security.*): without the privilege, the new
// file goes without them, as cp's copy does.
bool privileged(std::string_view name) {
    return !name.starts_with("user.") && !name.starts_with("system.");
}

// Reads a list or a value whose size may change between asking and reading.
template <typename Read> std::vector<char> readGrowing(Read read) {
    std::vector<char> buffer;
    for (;;) {
        // Asks for the size first. A size of 0 or an error gives an empty result, and the caller
        // tells these apart by errno.
        const ssize_t size = read(nullptr, 0);
        if (size <= 0)
            return {};
        buffer.resize(static_cast<std::size_t>(size));
        const ssize_t got = read(buffer.data(), buffer.size());
        if (got >= 0) {
            buffer.resize(static_cast<std::size_t>(got));
            return buffer;
        }
        // ERANGE means the list or value grew between the two calls, so the loop asks again. Any
        // other error ends the loop with errno left set.
        if (errno != ERANGE)
            return {};
    }
}

} // namespace

bool unsupportedByFileSystem(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

void copyExtendedAttributes(const std::string& from, int toFd) {
    // Cleared because readGrowing returns empty both for no names and for a failed read.
    errno = 0;
    const std::vector<char> names =
        readGrowing([&](char* buffer, std::size_t size) { return ::llistxattr(from.c_str(), buffer, size); });
    if (errno != 0 && !unsupportedByFileSystem(errno))
        cannotKeep("extended attributes", errno);
    for (std::size_t at = 0; at < names.size();) {
        // The list holds NUL-ended names back to back. The string stops at the NUL, and the +1
        // steps past it.
        const std::string name(names.data() + at);
        at += name.size() + 1;
        errno = 0;
        const std::vector<char> value = readGrowing([&](char* buffer, std::size_t size) {
            return ::lgetxattr(from.c_str(), name.c_str(), buffer, size);
        });
        if (errno == ENODATA)
            continue; // removed meanwhile
        if (errno != 0 && !(privileged(name) && (errno == EPERM || errno == EACCES)))
            cannotKeep("attribute " + name, errno);
        if (errno != 0)
            continue;
        if (::fsetxattr(toFd, name.c_str(), value.data(), value.size(), 0) == 0)
            continue;
        const int error = errno;
        if (unsupportedByFileSystem(error) || (privileged(name) && (error == EPERM || error == EACCES)))
            continue;
        cannotKeep(name == "system.posix_acl_access" ? "access list" : "attribute " + name, error);
    }
}

} // namespace pellucine
