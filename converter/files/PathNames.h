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
// Whether `c` separates folders: "/", and on Windows "\\" too.
bool isPathSeparator(char c);
// Where the path's last separator is, or npos.
std::size_t lastSeparator(std::string_view path);
// How long the path's root is: 1 for "/", on Windows 3 for "C:\\" and the whole of "\\\\server\\share\\";
// 0 for a relative path.
std::size_t rootLength(std::string_view path);
// Whether the folder is a root ("/", "C:\\"), which keeps its separator.
bool isRoot(std::string_view folder);
// A folder as given, without the slashes it may end with ("/" stays).
std::string withoutTrailingSlashes(std::string folder);
// The separator a path uses: "\\" where a Windows path has one, else "/".
char separatorIn(std::string_view path);
// The path with its name's extension, if any, replaced by `ending` (.tiff, or a suffix and an extension
// such as _print.tif): the result's name beside a TGA file. With an empty ending, the path's stem.
std::string tiffNameFor(const std::string& path, std::string_view ending = ".tiff");
// tiffNameFor(path, ending), added to the end of `out`.
void appendTiffNameFor(std::string_view path, std::string& out, std::string_view ending = ".tiff");
// Whether a file name ends in ".tga", in any letter case.
bool hasTgaExtension(std::string_view name);

} // namespace pellucine
