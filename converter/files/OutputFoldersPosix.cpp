/*
 * Creates output folders with mkdir, missing parents first, under one lock shared by every thread;
 * a folder found or made is remembered, so asking for it again touches no disk.
 */
#include "files/OutputFolders.h"

#include "files/PathNames.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace pellucine {

std::optional<std::string> OutputFolders::ensure(const std::string& folder) {
    const std::lock_guard lock(m_mutex);
    return create(folder);
}

std::optional<std::string> OutputFolders::create(const std::string& folder) {
    if (m_existing.contains(folder))
        return std::nullopt;
    int error = ::mkdir(folder.c_str(), 0777) == 0 ? 0 : errno;
    // ENOENT means a parent is missing, so the parent is made by recursion and mkdir is tried
    // again; "." and "/" end the climb.
    if (error == ENOENT && folder != "." && folder != "/") {
        if (auto problem = create(folderOf(folder)))
            return problem;
        error = ::mkdir(folder.c_str(), 0777) == 0 ? 0 : errno;
    }
    struct stat st {};
    // EEXIST counts as success only when the existing path is a folder.
    if (error == EEXIST && ::stat(folder.c_str(), &st) == 0)
        error = S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (error != 0)
        return "cannot create output folder " + folder + ": " + std::strerror(error);
    m_existing.insert(folder);
    return std::nullopt;
}

} // namespace pellucine
