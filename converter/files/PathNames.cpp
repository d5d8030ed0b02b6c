#include "files/PathNames.h"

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

std::string joinPath(const std::string& folder, std::string_view name) {
    const std::string_view prefix = folder == "/" ? std::string_view() : std::string_view(folder);
    std::string path;
    path.reserve(prefix.size() + 1 + name.size());
    path.append(prefix).append("/").append(name);
    return path;
}

std::string withoutTrailingSlashes(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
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
    const auto slash = path.find_last_of('/');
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
