#pragma once

#include <string>
#include <string_view>

namespace pellucine {

// Paths as bytes, split at their last slash; nothing is looked up on disk.

// The folder a path names its file in: "." for a bare name, "/" for a name in the root.
std::string folderOf(const std::string& path);
// The last part of a path.
std::string nameOf(const std::string& path);
// `name` in `folder`, as folderOf() gives it.
std::string joinPath(const std::string& folder, std::string_view name);
// A folder as given, without the slashes it may end with ("/" stays).
std::string withoutTrailingSlashes(std::string folder);
// The path with its name's extension, if any, replaced by .tiff: the result's name beside a TGA file.
std::string tiffNameFor(const std::string& path);
// tiffNameFor(path), added to the end of `out`.
void appendTiffNameFor(std::string_view path, std::string& out);
// Whether a file name ends in ".tga", in any letter case.
bool hasTgaExtension(std::string_view name);

} // namespace pellucine
