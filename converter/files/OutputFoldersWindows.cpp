/*
 * Creates output folders on Windows through CreateDirectoryW, climbing to missing parents on
 * ENOENT as the POSIX side does. Drive roots and device names get their own handling, and folders
 * known to exist are remembered under one lock.
 */
#include "files/OutputFolders.h"

#include "files/PathNames.h"
#include "files/WindowsSupport.h"

#include <cerrno>
#include <cstring>

namespace pellucine {

std::optional<std::string> OutputFolders::ensure(const std::string& folder) {
    const std::lock_guard lock(m_mutex);
    return create(folder);
}

namespace {

int makeFolder(const std::string& folder) {
    if (isDevicePath(folder))
        return EINVAL;
    return ::CreateDirectoryW(systemPath(folder).c_str(), nullptr) ? 0 : lastErrorAsErrno();
}

bool isRoot(const std::string& folder) {
    // A drive letter with or without its separator: "C:" and "C:\\" are 2 and 3 bytes long, and
    // both count as roots.
    return folder == "." || folder == "/" || folder == "\\" ||
           (folder.size() <= 3 && folder.size() >= 2 && folder[1] == ':');
}

} // namespace

std::optional<std::string> OutputFolders::create(const std::string& folder) {
    if (m_existing.contains(folder))
        return std::nullopt;
    int error = makeFolder(folder);
    // folderOf(folder) != folder ends the climb at a path that is its own parent:
    // "\\\\server\\share" is all root, so folderOf returns it unchanged.
    if (error == ENOENT && !isRoot(folder) && folderOf(folder) != folder) {
        if (auto problem = create(folderOf(folder)))
            return problem;
        error = makeFolder(folder);
    }
    // Making a drive root can fail with EACCES. As with EEXIST, it is then success if a folder is
    // there; a failed status lookup keeps the first error.
    if (error == EEXIST || (error == EACCES && isRoot(folder))) {
        const std::optional<FileStatus> status = statusOf(folder, Links::Follow);
        error = !status ? error : status->kind == FileKind::Folder ? 0 : ENOTDIR;
    }
    if (error != 0)
        return "cannot create output folder " + folder + ": " + std::strerror(error);
    m_existing.insert(folder);
    return std::nullopt;
}

} // namespace pellucine
