#include "files/StandardStreams.h"

#include "files/ConvertError.h"
#include "files/WindowsSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace pellucine {

namespace {

[[noreturn]] void failIo(const std::string& what, int error) {
    throw ConvertError(ErrorKind::Io, what + ": " + std::strerror(error));
}

constexpr std::size_t kCopyPiece = 1 << 20;

} // namespace

// Besides: every stream carries bytes as they are (the C runtime's text mode would turn each "\n" of a
// TIFF into "\r\n"), and a console shows the UTF-8 the converter writes.
bool openMissingStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::_get_osfhandle(fd) >= 0)
            continue;
        // Started without the stream (a detached process), the C runtime keeps its number with no handle
        // behind it: the next file opened gets another number, so the null device is put in its place.
        const int opened = ::_wopen(L"NUL", _O_RDWR | _O_BINARY);
        if (opened < 0)
            return false;
        if (opened != fd) {
            const int moved = ::_dup2(opened, fd);
            ::_close(opened);
            if (moved != 0)
                return false;
        }
    }
    for (int fd = 0; fd <= 2; ++fd)
        ::_setmode(fd, _O_BINARY);
    ::SetConsoleOutputCP(CP_UTF8);
    return true;
}

// In the user's temporary folder, deleted by the system when it is closed, whatever ends the converter.
UnnamedFile UnnamedFile::create() {
    std::wstring folder(MAX_PATH + 1, L'\0');
    folder.resize(::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data()));
    if (folder.empty())
        failIo("cannot create a temporary file", lastErrorAsErrno());
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring path = folder + L"pellucine-convert-" + std::to_wstring(::GetCurrentProcessId()) +
                                  L"-" + std::to_wstring(random()) + L".tmp";
        Handle handle(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (!handle && ::GetLastError() == ERROR_FILE_EXISTS)
            continue;
        if (!handle)
            failIo("cannot create a temporary file", lastErrorAsErrno());
        const int fd = descriptorOwning(std::move(handle), _O_RDWR);
        if (fd < 0)
            failIo("cannot create a temporary file", errno);
        return UnnamedFile(fd);
    }
    failIo("cannot create a temporary file", EEXIST);
}

FileIdentity UnnamedFile::identity() const {
    const std::optional<FileStatus> status = statusOfHandle(handleOf(fd()));
    return status ? status->identity : FileIdentity{};
}

UnnamedFile readStandardInput() {
    UnnamedFile file = UnnamedFile::create();
    std::vector<char> piece(kCopyPiece);
    for (std::uint64_t offset = 0;;) {
        const long n = readSome(standardInput(), piece);
        if (n == 0)
            return file;
        if (n < 0)
            failIo("cannot read standard input", errno);
        WritePiece written{piece.data(), static_cast<std::size_t>(n)};
        if (const int error = writeWholeAt(file.fd(), std::span(&written, 1), offset))
            failIo("cannot hold standard input in a temporary file", error);
        offset += static_cast<std::uint64_t>(n);
    }
}

MappedFile::MappedFile(const UnnamedFile& file) {
    const std::optional<FileStatus> status = statusOfHandle(handleOf(file.fd()));
    if (!status)
        failIo("cannot read standard input", errno);
    m_size = static_cast<std::size_t>(status->size);
    if (m_size == 0)
        return;
    const Handle mapping(::CreateFileMappingW(handleOf(file.fd()), nullptr, PAGE_READONLY, 0, 0, nullptr));
    void* data = mapping ? ::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (!data)
        failIo("cannot read standard input", lastErrorAsErrno());
    m_data = static_cast<const std::uint8_t*>(data); // the view keeps the mapping alive
}

MappedFile::~MappedFile() {
    if (m_data)
        ::UnmapViewOfFile(m_data);
}

void copyToStream(const UnnamedFile& file, std::ostream& out) {
    std::vector<std::uint8_t> piece(kCopyPiece);
    for (std::uint64_t offset = 0;;) {
        const long n = readAt(file.fd(), piece, offset);
        if (n < 0)
            failIo("cannot read the temporary file", errno);
        if (n == 0)
            break;
        out.write(reinterpret_cast<const char*>(piece.data()), n);
        offset += static_cast<std::uint64_t>(n);
    }
    out.flush();
    if (!out)
        failIo("cannot write to standard output", errno != 0 ? errno : EIO);
}

} // namespace pellucine
