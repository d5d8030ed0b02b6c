/*
 * Handles paths purely as strings. It splits them at the last separator, measures roots so that
 * they keep their separator, joins names, and builds the TIFF name beside a TGA file. Windows
 * builds also take "\\" as a separator and know drive and share roots; other builds know only "/".
 */
#include "files/PathNames.h"

#include <algorithm>

namespace pellucine {

namespace {

#ifdef _WIN32
constexpr std::string_view kSeparators = "/\\";
#else
constexpr std::string_view kSeparators = "/";
#endif

} // namespace

bool isPathSeparator(char c) {
    return kSeparators.find(c) != std::string_view::npos;
}

std::size_t lastSeparator(std::string_view path) {
    return path.find_last_of(kSeparators);
}

#ifdef _WIN32
// Windows: a drive's root ("C:\\"), a share's ("\\\\server\\share\\"), or the current drive's ("\\").
std::size_t rootLength(std::string_view path) {
    if (path.size() >= 3 && path[1] == ':' && isPathSeparator(path[2]))
        return 3;
    if (path.size() >= 2 && isPathSeparator(path[0]) && isPathSeparator(path[1])) {
        // A share root: for "\\\\srv\\data\\x" the server ends at 5 and the share at 10, so the
        // root is 11 long; with no separator after the share, the whole path is root.
        std::size_t at = path.find_first_of(kSeparators, 2);                              // after the server
        at = at == std::string_view::npos ? at : path.find_first_of(kSeparators, at + 1); // after the share
        return at == std::string_view::npos ? path.size() : at + 1;
    }
    return !path.empty() && isPathSeparator(path[0]) ? 1 : 0;
}
#else
std::size_t rootLength(std::string_view path) {
    return !path.empty() && path[0] == '/' ? 1 : 0;
}
#endif

bool isRoot(std::string_view folder) {
    return !folder.empty() && rootLength(folder) == folder.size();
}

std::string folderOf(const std::string& path) {
    const auto slash = lastSeparator(path);
    if (slash == std::string::npos)
        return ".";
    // Taking the larger value keeps a root's separator: "/a" gives "/" rather than "", and "C:\\a"
    // gives "C:\\".
    return path.substr(0, std::max(slash, rootLength(path)));
}

std::string nameOf(const std::string& path) {
    const auto slash = lastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// With the separator the folder's own path uses.
std::string joinPath(const std::string& folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    // A root already ends in its separator, so "/" joined with "x" gives "/x" rather than "//x".
    if (!isRoot(folder))
        path.push_back(separatorIn(folder));
    return path.append(name);
}

std::string withoutTrailingSlashes(std::string folder) {
    // size() > 1 and isRoot leave "/" and "C:\\" whole; "a//" becomes "a".
    while (folder.size() > 1 && !isRoot(folder) && isPathSeparator(folder.back()))
        folder.pop_back();
    return folder;
}

char separatorIn(std::string_view path) {
    // Only where "\\" is a separator at all, which is on Windows.
    return kSeparators.size() > 1 && path.find('\\') != std::string_view::npos ? '\\' : '/';
}

std::string tiffNameFor(const std::string& path, std::string_view ending) {
    std::string name;
    appendTiffNameFor(path, name, ending);
    return name;
}

// As the window names results: a name that only starts with a dot has no extension.
void appendTiffNameFor(std::string_view path, std::string& out, std::string_view ending) {
    const auto slash = lastSeparator(path);
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const auto dot = path.find_last_of('.');
    // dot > nameStart means a dot in a folder's name, or at the start of the name, is no
    // extension: "dir.v/.hidden" keeps its whole path and becomes "dir.v/.hidden.tiff".
    const bool hasExtension = dot != std::string_view::npos && dot > nameStart;
    out.append(hasExtension ? path.substr(0, dot) : path);
    out.append(ending);
}

bool hasTgaExtension(std::string_view name) {
    if (name.size() < 4)
        return false;
    // Compares the last four bytes, lowering ASCII letters only.
    const char* end = name.data() + name.size() - 4;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return end[0] == '.' && lower(end[1]) == 't' && lower(end[2]) == 'g' && lower(end[3]) == 'a';
}

} // namespace pellucine
