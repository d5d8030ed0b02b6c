#pragma once

// For the Windows files of files/ only: names between the converter's UTF-8 and the system's UTF-16, the
// system's errors as errno values (the seam's one kind of error number), and handles as the C runtime's
// descriptors, which the seam's types hold.

#include "System.h"
#include "Utf8.h"

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

namespace pellucine {

// A name in UTF-16 from its UTF-8. A lone surrogate, which Windows names may hold, comes through as
// WTF-8 does (its three-byte form), so that every name the system gives can be handed back to it.
std::wstring widened(std::string_view utf8);
// The code point starting at `at` and how many bytes it takes; 0 bytes where no UTF-8 starts there.
std::pair<char32_t, std::size_t> codePointAt(std::string_view utf8, std::size_t at);
std::string narrowed(std::wstring_view utf16);

// The path as the system's calls should get it: whole, and in the \\?\ form from MAX_PATH on.
std::wstring systemPath(const std::string& path);

// The errno value nearest to a Windows error code.
int errnoFromWindows(DWORD error);
// Sets errno from GetLastError() and returns it.
int lastErrorAsErrno();

// A handle that closes itself.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(Handle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    HANDLE get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    HANDLE release() { return std::exchange(m_handle, nullptr); }
    void reset() {
        if (m_handle)
            ::CloseHandle(std::exchange(m_handle, nullptr));
    }

private:
    HANDLE m_handle = nullptr;
};

// The descriptor that owns `handle` from now on, or -1 (errno set, the handle closed).
int descriptorOwning(Handle handle, int flags);
// The handle behind a descriptor, which stays its owner's.
HANDLE handleOf(int fd);

// A file opened by name. Every open shares reading, writing and deleting, as Windows programs that keep
// out of each other's way do. `noFollow`: the last name's reparse point is opened itself.
Handle openByName(const std::string& path, DWORD access, DWORD disposition, DWORD flags, bool noFollow);

// What the handle leads to, as the seam tells it.
std::optional<FileStatus> statusOfHandle(HANDLE handle);

// A device path (\\.\pipe\x, NUL, COM1): opening one can wait or do things of its own, so it is never
// opened as a file.
bool isDevicePath(const std::string& path);

} // namespace pellucine
