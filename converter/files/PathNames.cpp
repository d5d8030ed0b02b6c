#include "files/PathNames.h"

namespace pellucine {

namespace {

#ifdef _WIN32
// Windows takes either slash, and a drive's root ("C:\") is a folder of its own.
constexpr const char* kSeparators = "/\\";
bool isRoot(std::string_view folder) {
    return folder == "/" || folder == "\\" ||
           (folder.size() == 3 && folder[1] == ':' && (folder[2] == '/' || folder[2] == '\\'));
}
#else
constexpr const char* kSeparators = "/";
bool isRoot(std::string_view folder) {
    return folder == "/";
}
#endif

} // namespace

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of(kSeparators);
    if (slash == std::string::npos)
        return ".";
    const std::string withSlash = path.substr(0, slash + 1);
    return isRoot(withSlash) ? withSlash : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of(kSeparators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// With the slash the folder's own path uses.
std::string joinPath(const std::string& folder, std::string_view name) {
    const char separator = folder.find('\\') != std::string::npos && kSeparators[1] != '\0' ? '\\' : '/';
    const std::string_view prefix =
        isRoot(folder) ? std::string_view(folder).substr(0, folder.size() - 1) : std::string_view(folder);
    std::string path;
    path.reserve(prefix.size() + 1 + name.size());
    path.append(prefix).append(1, separator).append(name);
    return path;
}

std::string withoutTrailingSlashes(std::string folder) {
    while (folder.size() > 1 && !isRoot(folder) &&
           std::string_view(kSeparators).find(folder.back()) != std::string_view::npos)
        folder.pop_back();
    return folder;
}

std::string tiffNameFor(const std::string& path) {
    std::string name;
    appendTiffNameFor(path, name);
    return name;
}

// As the window names results: a name that only starts with a dot has no extension.
void appendTiffNameFor(std::string_view path, std::string& out) {
    const auto slash = path.find_last_of(kSeparators);
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const auto dot = path.find_last_of('.');
    const bool hasExtension = dot != std::string_view::npos && dot > nameStart;
    out.append(hasExtension ? path.substr(0, dot) : path);
    out.append(".tiff");
}

bool hasTgaExtension(std::string_view name) {
    if (name.size() < 4)
        return false;
    const char* end = name.data() + name.size() - 4;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return end[0] == '.' && lower(end[1]) == 't' && lower(end[2]) == 'g' && lower(end[3]) == 'a';
}

} // namespace pellucine
