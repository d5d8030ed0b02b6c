/*
 * Opens input files for conversion on Windows, where files are opened by whole path, and reads
 * byte ranges at given offsets through readAt. InputFolder holds the planned folder open and
 * checks its identity, caching it while the path and identity stay the same. openRegular opens a
 * file, takes its status from the handle and turns the handle into a read-only descriptor. The
 * planned InputFile::open compares that status with the plan. Failures found here are thrown as
 * ConvertError of kind Io.
 */
#include "files/InputFile.h"

#include "files/ConvertError.h"
#include "files/PathNames.h"
#include "files/WindowsSupport.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <utility>

namespace pellucine {

namespace {

[[noreturn]] void failIo(const char* what, int error) {
    throw ConvertError(ErrorKind::Io, std::string(what) + ": " + std::strerror(error));
}

[[noreturn]] void failChanged(const std::string& what) {
    throw ConvertError(ErrorKind::Io, "not converted: " + what + " since the batch looked at it");
}

void refuseIrregular(const FileStatus& status) {
    if (status.kind == FileKind::Folder)
        throw ConvertError(ErrorKind::Io, "input is a folder, not a file");
    if (status.kind != FileKind::Regular)
        throw ConvertError(ErrorKind::Io, "input is not a regular file");
}

// Fills `bytes` from `offset`, through short reads.
void readFully(int fd, std::span<std::uint8_t> bytes, std::uint64_t offset) {
    // No EINTR retry here: every negative result fails at once.
    while (!bytes.empty()) {
        const long n = readAt(fd, bytes, offset);
        if (n < 0)
            failIo("cannot read input", errno);
        // Zero with bytes still wanted means the file ends before its recorded size.
        if (n == 0)
            throw ConvertError(ErrorKind::Io, "input file shrank while being read");
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
}

// Opened to read, and what it is; a device path is never opened (openByName).
std::pair<FileDescriptor, FileStatus> openRegular(const std::string& path, bool noFollow) {
    if (isDevicePath(path))
        throw ConvertError(ErrorKind::Io, "input is a device, not a file");
    Handle handle = openByName(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, noFollow);
    if (!handle) {
        // A folder opens only with backup semantics: say what it is.
        if (const auto status = statusOf(path, Links::Follow))
            refuseIrregular(*status);
        failIo("cannot open input", errno);
    }
    const std::optional<FileStatus> status = statusOfHandle(handle.get());
    if (!status)
        failIo("cannot read input", errno);
    // A handle on a link only arises when links are not followed, so the name was replaced by a
    // link.
    if (status->kind == FileKind::Link)
        failChanged("it was replaced by a symbolic link");
    refuseIrregular(*status);
    // The handle is passed into a read-only C runtime descriptor, which owns it from then on.
    FileDescriptor fd(descriptorOwning(std::move(handle), _O_RDONLY));
    if (!fd)
        failIo("cannot open input", errno);
    return {std::move(fd), *status};
}

} // namespace

// Windows opens files by whole paths only; the folder is held open so that it can't be renamed or removed
// between one file and the next, and each file is checked to be the one the plan found.
int InputFolder::open(const std::string& path, const FileIdentity& expected) {
    if (m_fd && m_path == path && m_identity == expected)
        return m_fd.get();
    m_fd.reset();
    // Read-attributes access with backup semantics is enough to open a folder and read its
    // identity.
    Handle handle = openByName(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, false);
    if (!handle)
        failIo("cannot open input", errno);
    const std::optional<FileStatus> status = statusOfHandle(handle.get());
    if (!status)
        failIo("cannot open input", errno);
    // The identity is checked before anything is cached, so a mismatch leaves the folder closed.
    if (status->identity != expected)
        failChanged("its folder was replaced");
    m_fd = FileDescriptor(descriptorOwning(std::move(handle), _O_RDONLY));
    m_path = path;
    m_identity = expected;
    return m_fd.get();
}

InputFile InputFile::open(const std::string& path) {
    // With no plan, links are followed and any regular file is accepted.
    auto [fd, status] = openRegular(path, false);
    InputFile file(fd.release());
    file.m_size = status.size;
    file.m_identity = status.identity;
    return file;
}

InputFile InputFile::open(const std::string& path, const PlannedInput& planned, InputFolder& folder) {
    // The descriptor is not used for opening; only holding the folder open matters here.
    folder.open(folderOf(path), planned.folder);
    auto [fd, status] = openRegular(path, !planned.throughLink);
    // The status comes from the opened handle, so the file compared is the one that will be read.
    if (status.identity != planned.file)
        failChanged("it was replaced by another file");
    InputFile file(fd.release());
    file.m_size = status.size;
    file.m_identity = planned.file;
    return file;
}

const std::uint8_t* InputFile::read(std::uint64_t offset, std::size_t count,
                                    std::vector<std::uint8_t>& scratch) {
    // The buffer only grows, so the returned pointer stays valid until scratch is resized.
    if (scratch.size() < count)
        scratch.resize(count);
    readFully(m_fd.get(), std::span(scratch.data(), count), offset);
    return scratch.data();
}

void InputFile::readPieces(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) {
    // Each piece is read on its own, starting where the one before ended; an empty piece reads
    // nothing.
    for (const std::span<std::uint8_t> piece : pieces) {
        readFully(m_fd.get(), piece, offset);
        offset += piece.size();
    }
}

} // namespace pellucine
