#pragma once

// For the Windows files of platform/ only: owned handles, paths in the form the wide calls take,
// and the system's error texts.

#include <windows.h>

#include <QString>

#include <string>
#include <utility>

namespace win32 {

// A handle closed by `Close` when it goes; INVALID_HANDLE_VALUE and null both mean none, as
// CreateFileW, FindFirstFileExW and CreateJobObjectW each give one of them for a failure.
template <BOOL(WINAPI* Close)(HANDLE)> class Owned {
public:
    Owned() = default;
    explicit Owned(HANDLE handle) : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~Owned() { reset(); }
    Owned(Owned&& other) noexcept : m_handle(other.release()) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            reset();
            m_handle = other.release();
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    HANDLE get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    HANDLE release() { return std::exchange(m_handle, nullptr); }
    void reset() {
        if (m_handle)
            Close(std::exchange(m_handle, nullptr));
    }

private:
    HANDLE m_handle = nullptr;
};

using UniqueHandle = Owned<&::CloseHandle>;
using FindHandle = Owned<&::FindClose>;

inline std::wstring wide(const QString& text) {
    return text.toStdWString();
}

inline QString fromWide(const wchar_t* text, qsizetype length = -1) {
    return QString::fromWCharArray(text, length);
}

// The longest path the wide calls take: 32767 UTF-16 units, in the \\?\ form.
constexpr int LongestPath = 32767;
// The longest name of one file or folder.
constexpr int LongestName = 255;

// The path as the wide calls take it. A short one goes as given, the system turning "/" into "\",
// taking "." and ".." and a relative path from the working folder. A longer one than MAX_PATH allows
// takes the \\?\ form, which has no such limit but skips that clean-up: it is made full first.
inline std::wstring systemPath(const QString& path) {
    std::wstring given = wide(path);
    // CreateDirectoryW leaves room for an 8.3 name in a folder: its limit is 12 units lower.
    if (given.size() < MAX_PATH - 12 || given.starts_with(LR"(\\?\)"))
        return given;
    const DWORD size = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return given;
    std::wstring full(size, L'\0');
    full.resize(::GetFullPathNameW(given.c_str(), size, full.data(), nullptr));
    if (full.starts_with(LR"(\\.\)"))
        return full;
    return full.starts_with(LR"(\\)") ? LR"(\\?\UNC\)" + full.substr(2) : LR"(\\?\)" + full;
}

// A name Windows gives a device in every folder (NUL, CON, COM1, ...), whatever extension follows.
inline bool isReservedDeviceName(QStringView name) {
    name = name.left(name.indexOf(u'.'));
    while (name.endsWith(u' '))
        name.chop(1);
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (name.compare(QLatin1String(device), Qt::CaseInsensitive) == 0)
            return true;
    return name.size() == 4 &&
           (name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) ||
            name.startsWith(QLatin1String("LPT"), Qt::CaseInsensitive)) &&
           name[3] >= u'1' && name[3] <= u'9';
}

// A path into the device namespace (\\.\pipe\x, \\?\GLOBALROOT\...) or a device's reserved name: opening
// one can wait, or do something of its own, so it is never opened as a file.
inline bool isDevicePath(const QString& path) {
    if (path.startsWith(QLatin1String(R"(\\.\)")) || path.startsWith(QLatin1String("//./")) ||
        path.startsWith(QLatin1String(R"(\\?\GLOBALROOT)"), Qt::CaseInsensitive))
        return true;
    qsizetype last = -1;
    for (qsizetype i = 0; i < path.size(); ++i)
        if (path[i] == u'\\' || path[i] == u'/' || path[i] == u':')
            last = i;
    return isReservedDeviceName(QStringView(path).sliced(last + 1));
}

// The system's own words for an error, without the closing full stop, to be followed by ": path".
inline QString errorText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                              FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString words = length > 0 ? fromWide(text, length).trimmed() : QStringLiteral("Error %1").arg(error);
    ::LocalFree(text);
    if (words.endsWith(u'.'))
        words.chop(1);
    return words;
}

inline QString describeError(DWORD error, const QString& path) {
    return errorText(error) + QStringLiteral(": ") + path;
}

} // namespace win32
