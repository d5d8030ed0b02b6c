#pragma once

#include "tiff/TiffHandle.h"

#include <cstdint>
#include <memory>

namespace pellucine {

struct TiffFileState;

// A TIFF that libtiff writes into a descriptor the caller owns, through the converter's own I/O callbacks.
// libtiff's messages stay with the file, so a failure names its real cause and nothing reaches libtiff's
// process-wide handlers.
//
// libtiff writes a file in pieces and goes back to patch it (the header's directory offset, the tag
// values). Its small writes are kept back and merged, and everything goes to the descriptor with pwrite
// at positions kept here rather than with lseek; finish() writes what is still kept back.
class TiffFileIo {
public:
    // Starts a TIFF, BigTIFF when asked, in fd: an empty file open for reading and writing. fd stays open.
    // Throws ConvertError (kind Io).
    TiffFileIo(int fd, bool bigTiff);
    TiffFileIo(const TiffFileIo&) = delete;
    TiffFileIo& operator=(const TiffFileIo&) = delete;
    ~TiffFileIo();

    TIFF* tiff() const { return m_tif.get(); }
    // Ends libtiff's work on the file and writes out what is still kept back. Throws ConvertError (kind Io).
    void finish();
    // Throws ConvertError (kind Io) naming why writing failed: the file's error, else libtiff's message,
    // else `what`.
    [[noreturn]] void fail(const char* what) const;

private:
    std::unique_ptr<TiffFileState> m_state; // at a fixed address: libtiff holds on to it
    TiffHandle m_tif;
};

// Whether the `size` bytes of fd hold a TIFF, classic or BigTIFF in either byte order, whose first
// directory libtiff reads, through the same callbacks; libtiff's messages stay quiet. fd stays open.
bool readsAsTiff(int fd, std::uint64_t size);

} // namespace pellucine
