#include "WindowsSupport.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <io.h>

namespace pellucine {

namespace {

// Put in place of each byte where no valid UTF-8 sequence starts.
constexpr wchar_t kReplacement = 0xFFFD;

} // namespace

std::pair<char32_t, std::size_t> codePointAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    // The lead byte's high bits give the length: 0xxxxxxx is one byte, 110xxxxx two, 1110xxxx
    // three and 11110xxx four. A continuation byte, or 0xF8 and above, gives 0. The caller must
    // keep at below text.size(), because the lead byte is read before any bound is checked.
    const std::size_t length = lead < 0x80         ? 1
                               : lead >> 5 == 0x6  ? 2
                               : lead >> 4 == 0xE  ? 3
                               : lead >> 3 == 0x1E ? 4
                                                   : 0;
    if (length == 0 || at + length > text.size())
        return {0, 0};
    // Masks the length marker off the lead byte. For C3 A9: 0xC3 & 0x1F = 0x03, then 0x03 << 6 |
    // 0x29 = 0xE9.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return {0, 0};
        c = c << 6 | (byte(i) & 0x3F);
    }
    constexpr std::array<char32_t, 5> kLeast{0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, such as C0 80 decoding to 0, which is below kLeast[2] = 0x80, and
    // anything past U+10FFFF. Surrogate values pass, so a three-byte lone surrogate decodes.
    if (c < kLeast[length] || c > 0x10FFFF)
        return {0, 0};
    return {c, length};
}

namespace {

bool isReservedDeviceName(std::wstring_view name) {
    // Windows gives these names to devices in every folder, whatever follows a dot or trailing spaces.
    name = name.substr(0, name.find(L'.'));
    // After the cut at the first dot, trailing spaces go too, so "nul.txt" becomes NUL and "Com1
    // .log" becomes Com1.
    while (!name.empty() && name.back() == L' ')
        name.remove_suffix(1);
    std::wstring upper(name);
    // Only ASCII letters are upper-cased, which is enough for the ASCII names compared below.
    for (wchar_t& c : upper)
        c = c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
    if (upper == L"CON" || upper == L"PRN" || upper == L"AUX" || upper == L"NUL" || upper == L"CONIN$" ||
        upper == L"CONOUT$")
        return true;
    // COM1 to COM9, and COM¹ to COM³, which Windows reserves too; the same for LPT.
    const auto isPortDigit = [](wchar_t c) {
        return (c >= L'1' && c <= L'9') || c == 0xB9 || c == 0xB2 || c == 0xB3;
    };
    // Exactly four characters are required, so COM10 and COM0 are ordinary names.
    return upper.size() == 4 && (upper.starts_with(L"COM") || upper.starts_with(L"LPT")) &&
           isPortDigit(upper[3]);
}

} // namespace

std::wstring widened(std::string_view utf8) {
    std::wstring wide;
    // Four bytes give at most two UTF-16 units, so the output never outgrows the input's byte
    // count.
    wide.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        auto [c, length] = codePointAt(utf8, at);
        // An invalid byte becomes U+FFFD and the scan moves on by one byte only, so a sequence
        // that starts at the next byte still decodes.
        if (length == 0) {
            c = kReplacement;
            length = 1;
        }
        at += length;
        // Above U+FFFF the value is written as a surrogate pair. For U+1F600, 0x1F600 - 0x10000 =
        // 0xF600; its top ten bits 0x3D give 0xD83D and its low ten bits 0x200 give 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            wide.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
            wide.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
        } else {
            wide.push_back(static_cast<wchar_t>(c)); // a lone surrogate too, as WTF-8 carries it
        }
    }
    return wide;
}

std::string narrowed(std::wstring_view utf16) {
    std::string utf8;
    utf8.reserve(utf16.size());
    for (std::size_t at = 0; at < utf16.size(); ++at) {
        char32_t c = utf16[at];
        // A high surrogate followed by a low one joins into a single code point; any surrogate
        // without its partner goes to appendUtf8 alone.
        if (c >= 0xD800 && c < 0xDC00 && at + 1 < utf16.size() && utf16[at + 1] >= 0xDC00 &&
            utf16[at + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++at] - 0xDC00);
        appendUtf8(c, utf8);
    }
    return utf8;
}

std::string argumentFromSystem(const wchar_t* argument) {
    return narrowed(argument);
}

// Whole, so that the current folder is read once and ReplaceFileW gets the absolute paths it wants; and
// from MAX_PATH on in the \\?\ form, which lifts that limit without the system's long-path setting.
std::wstring systemPath(const std::string& path) {
    const std::wstring wide = widened(path);
    if (wide.starts_with(LR"(\\?\)"))
        return wide;
    // With no buffer, GetFullPathNameW returns the size needed including the terminating null. A
    // result of 0 means failure, and the name is then handed on as it is.
    const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return wide;
    std::wstring full(size, L'\0');
    // The second call returns the length without the null, so the resize drops it.
    full.resize(::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr));
    if (full.size() < MAX_PATH - 12)
        return full;
    for (wchar_t& c : full)
        c = c == L'/' ? L'\\' : c;
    // A UNC path \\server\share becomes \\?\UNC\server\share; a drive path C:\x becomes \\?\C:\x.
    return full.starts_with(LR"(\\)") ? LR"(\\?\UNC\)" + full.substr(2) : LR"(\\?\)" + full;
}

int errnoFromWindows(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return EPIPE;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    case ERROR_CANT_RESOLVE_FILENAME:
        return ELOOP;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return ENOTSUP;
    // Any code not listed reads as a plain I/O error.
    default:
        return EIO;
    }
}

int lastErrorAsErrno() {
    errno = errnoFromWindows(::GetLastError());
    return errno;
}

// The handle is taken by value. On success, release hands it to the descriptor. On failure, the
// Handle closes it when the function returns.
int descriptorOwning(Handle handle, int flags) {
    const int fd =
        ::_open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), flags | _O_BINARY | _O_NOINHERIT);
    if (fd >= 0)
        handle.release();
    else
        errno = EMFILE;
    return fd;
}

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

bool isDevicePath(const std::string& path) {
    const std::wstring wide = widened(path);
    if (wide.starts_with(LR"(\\.\)") || wide.starts_with(L"//./"))
        return true;
    if (wide.starts_with(LR"(\\?\)") && !(wide.size() >= 6 && wide[5] == L':') &&
        !wide.starts_with(LR"(\\?\UNC\)"))
        return true;
    // Only the last name is checked: C:\out\nul.tiff is checked as nul.tiff and refused.
    const std::size_t slash = wide.find_last_of(L"\\/:");
    return isReservedDeviceName(slash == std::wstring::npos ? wide : wide.substr(slash + 1));
}

Handle openByName(const std::string& path, DWORD access, DWORD disposition, DWORD flags, bool noFollow) {
    if (isDevicePath(path)) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        errno = EINVAL;
        return Handle();
    }
    Handle handle(::CreateFileW(systemPath(path).c_str(), access,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                                flags | (noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr));
    // Handle stores INVALID_HANDLE_VALUE as null, so a failed CreateFileW tests false here.
    if (!handle)
        lastErrorAsErrno();
    return handle;
}

std::optional<FileStatus> statusOfHandle(HANDLE handle) {
    // Handles that are not disk files report only FileKind::Other, with the rest of FileStatus
    // left default-constructed.
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        FileStatus other;
        other.kind = FileKind::Other;
        return other;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) {
        lastErrorAsErrno();
        return std::nullopt;
    }
    FileStatus status;
    status.identity = {info.dwVolumeSerialNumber,
                       static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
    status.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    // 100-nanosecond steps since 1601.
    const std::int64_t ticks =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
                                  info.ftLastWriteTime.dwLowDateTime) -
        116'444'736'000'000'000LL;
    // Subtracting the 1601-to-1970 gap in 100 ns ticks counts from the Unix epoch. For example,
    // 15,000,000 ticks give 1 second and 5,000,000 × 100 = 500,000,000 ns.
    status.modified = {ticks / 10'000'000, ticks % 10'000'000 * 100};
    status.kind = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? FileKind::Folder : FileKind::Regular;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // Opened without following it: a symbolic link or a junction is a link; other reparse points
        // (placeholders of files kept online) are what they stand for.
        FILE_ATTRIBUTE_TAG_INFO tag{};
        // If the tag query fails, the kind stays Folder or Regular as set above.
        if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
            (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT))
            status.kind = FileKind::Link;
    }
    return status;
}

} // namespace pellucine
