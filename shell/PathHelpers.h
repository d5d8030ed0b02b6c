#pragma once

#include <QString>

// Text helpers over paths. They know one separator, chosen by the path style: "\" for Windows
// paths and "/" for POSIX ones, the native style being the default.
namespace paths {

enum class PathStyle { Windows, Posix };

#ifdef Q_OS_WIN
inline constexpr PathStyle NativeStyle = PathStyle::Windows;
#else
inline constexpr PathStyle NativeStyle = PathStyle::Posix;
#endif

QChar separatorOf(PathStyle style = NativeStyle);
// The native separator as text, for joins such as folder + separator() + name.
QString separator(PathStyle style = NativeStyle);

QString FileNameOf(const QString& path, PathStyle style = NativeStyle);
QString FolderOf(const QString& path, PathStyle style = NativeStyle);
QString StripExtension(const QString& fileName);
QString CollapseBackslashes(const QString& path, PathStyle style = NativeStyle);

// File-system tests: never raise, answer false on any problem.
bool FileExists(const QString& path);
bool IsFolder(const QString& path);

// The desktop folder followed by the separator; throws StepFailure when it can't be named.
QString DesktopFolderPath();

} // namespace paths
