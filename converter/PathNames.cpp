/*
 * String helpers for slash-separated paths: they split a path into folder and name, join the two
 * back, and derive a result's name from an input's, without touching the file system.
 */
#include "PathNames.h"

namespace pellucine {

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joinPath(const std::string& folder, const std::string& name) {
    // The root is not doubled: joinPath("/", "a") gives "/a".
    return (folder == "/" ? std::string() : folder) + "/" + name;
}

std::string withoutTrailingSlashes(std::string folder) {
    // A lone "/" is kept as it is: "a//" becomes "a", and "/" stays "/".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// As the window names results: a name that only starts with a dot has no extension.
std::string tiffNameFor(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = path.find_last_of('.');
    // The check dot > nameStart rejects both a dot in a folder's name and a leading dot: "x.y/z"
    // gives "x.y/z.tiff", and ".tga" gives ".tga.tiff".
    const bool hasExtension = dot != std::string::npos && dot > nameStart;
    return (hasExtension ? path.substr(0, dot) : path) + ".tiff";
}

bool hasTgaExtension(const std::string& name) {
    if (name.size() < 4)
        return false;
    const char* end = name.data() + name.size() - 4;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return end[0] == '.' && lower(end[1]) == 't' && lower(end[2]) == 'g' && lower(end[3]) == 'a';
}

} // namespace pellucine
