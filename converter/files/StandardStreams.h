#pragma once

#include "files/FileDescriptor.h"
#include "files/FileIdentity.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>

namespace pellucine {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Runs first in main, before any file
// is opened: a file opened with one of those closed would get its number, and a line written to
// standard error would land in that file, a result being written perhaps. Whether all three are open.
bool openMissingStandardStreams();

// Writes out what standard output still holds; whether everything written to it arrived, with errno set
// when not (a full disk, a closed pipe).
bool standardOutputWritten();

// A file with no name, in $TMPDIR or /tmp, or in memory where neither can hold one: whatever ends the
// converter, nothing of it is left behind. For a TGA read from standard input and a TIFF on its way to
// standard output, since both are read or written out of order.
class UnnamedFile {
public:
    // Throws ConvertError (kind Io).
    static UnnamedFile create();
    int fd() const { return m_file.get(); }
    FileIdentity identity() const;

private:
    explicit UnnamedFile(int fd) : m_file(fd) {}
    FileDescriptor m_file;
};

// What is left of standard input, in a file of its own. Throws ConvertError (kind Io).
UnnamedFile readStandardInput();

// A file's bytes in memory, read as they are touched; unmapped when it goes.
class MappedFile {
public:
    // Throws ConvertError (kind Io).
    explicit MappedFile(const UnnamedFile& file);
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();
    std::span<const std::uint8_t> bytes() const { return {m_data, m_size}; }

private:
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

// Writes the whole file to `out`. Throws ConvertError (kind Io) when either fails.
void copyToStream(const UnnamedFile& file, std::ostream& out);

} // namespace pellucine
