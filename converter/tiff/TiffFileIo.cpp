#include "tiff/TiffFileIo.h"

#include "files/ConvertError.h"
#include "files/System.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace pellucine {

namespace {

// Writes below this size are the header, its patches and the tag values; the strips come in larger ones.
constexpr std::size_t kSmallWrite = std::size_t{1} << 12;
// The most small writes kept back at once.
constexpr std::size_t kMostKept = std::size_t{1} << 16;

} // namespace

// The file as libtiff sees it, and what its callbacks learn about a failure.
//
// Small writes are kept back as one stretch of the file, merged while they touch, and written when a
// write elsewhere comes or at the end; a strip that follows the stretch goes out with it in one call. A
// small file then takes three writes: the header with the strip, the header's patch, the directory.
struct TiffFileState {
    int fd = -1;
    int writeErrno = 0;
    std::string libtiffError;
    std::uint64_t position = 0;
    std::uint64_t size = 0;
    std::uint64_t keptFrom = 0;
    std::vector<std::uint8_t> kept; // the newest bytes of [keptFrom, keptFrom + kept.size())

    bool write(const std::uint8_t* bytes, std::size_t count, std::uint64_t offset);
    bool writeKept();

private:
    bool writeAt(WritePiece* pieces, std::size_t count, std::uint64_t offset);
};

bool TiffFileState::write(const std::uint8_t* bytes, std::size_t count, std::uint64_t offset) {
    const std::uint64_t end = offset + count;
    const std::uint64_t keptEnd = keptFrom + kept.size();
    const bool touching = !kept.empty() && offset <= keptEnd && end >= keptFrom;
    const std::uint64_t from = touching ? std::min(offset, keptFrom) : offset;
    const std::uint64_t to = touching ? std::max(end, keptEnd) : end;
    if (count < kSmallWrite && to - from <= kMostKept) {
        if (!touching && !writeKept())
            return false;
        if (touching && from < keptFrom)
            kept.insert(kept.begin(), static_cast<std::size_t>(keptFrom - from), 0);
        keptFrom = from;
        kept.resize(static_cast<std::size_t>(to - from));
        std::copy_n(bytes, count, kept.begin() + static_cast<std::ptrdiff_t>(offset - from));
        return true;
    }
    WritePiece pieces[2] = {{kept.data(), kept.size()}, {bytes, count}};
    if (!kept.empty() && keptEnd == offset) {
        const bool written = writeAt(pieces, 2, keptFrom);
        kept.clear();
        return written;
    }
    return writeKept() && writeAt(pieces + 1, 1, offset);
}

bool TiffFileState::writeKept() {
    WritePiece piece{kept.data(), kept.size()};
    const bool written = kept.empty() || writeAt(&piece, 1, keptFrom);
    kept.clear();
    return written;
}

// Through interruptions and short writes; a write that makes no progress is a full disk.
bool TiffFileState::writeAt(WritePiece* pieces, std::size_t count, std::uint64_t offset) {
    const int error = writeWholeAt(fd, {pieces, count}, offset);
    if (error != 0)
        writeErrno = error;
    return error == 0;
}

namespace {

TiffFileState& stateOf(thandle_t handle) {
    return *static_cast<TiffFileState*>(handle);
}

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
    TiffFileState& state = stateOf(handle);
    if (!state.writeKept())
        return -1;
    const long n = readAt(state.fd, {static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(size)},
                          state.position);
    if (n > 0)
        state.position += static_cast<std::uint64_t>(n);
    return n;
}

tmsize_t writeProc(thandle_t handle, void* buffer, tmsize_t size) {
    TiffFileState& state = stateOf(handle);
    const auto count = static_cast<std::size_t>(size);
    if (!state.write(static_cast<const std::uint8_t*>(buffer), count, state.position))
        return -1;
    state.position += count;
    state.size = std::max(state.size, state.position);
    return size;
}

// Positions are kept here, so that every write says where it goes and no lseek is needed.
toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    TiffFileState& state = stateOf(handle);
    const std::uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? state.position : state.size;
    state.position = base + offset;
    return state.position;
}

// The caller owns the descriptor and checks its close itself.
int closeProc(thandle_t) {
    return 0;
}

toff_t sizeProc(thandle_t handle) {
    return stateOf(handle).size;
}

int mapProc(thandle_t, void**, toff_t*) {
    return 0;
}

void unmapProc(thandle_t, void*, toff_t) {}

int errorHandler(TIFF*, void* userData, const char* module, const char* format, va_list args) {
    TiffFileState& state = *static_cast<TiffFileState*>(userData);
    if (state.libtiffError.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        state.libtiffError = module && *module ? std::string(module) + ": " + text : std::string(text);
    }
    return 1; // handled: nothing reaches libtiff's global handler and stderr
}

int warningHandler(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

} // namespace

TiffFileIo::TiffFileIo(int fd, bool bigTiff) : m_state(std::make_unique<TiffFileState>()) {
    m_state->fd = fd;
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), errorHandler, m_state.get());
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), warningHandler, m_state.get());
    m_tif.reset(TIFFClientOpenExt("output", bigTiff ? "w8" : "w", m_state.get(), readProc, writeProc,
                                  seekProc, closeProc, sizeProc, mapProc, unmapProc, options.get()));
    if (!m_tif)
        fail("cannot start the TIFF file");
}

TiffFileIo::~TiffFileIo() = default;

void TiffFileIo::finish() {
    m_tif.reset();
    if (!m_state->writeKept())
        fail("cannot write the TIFF file");
}

namespace {

// A TIFF header: the byte order, then 42 (classic) or 43 (BigTIFF) in that order.
bool startsAsTiff(int fd) {
    std::uint8_t header[4];
    if (readAt(fd, header, 0) != sizeof header)
        return false;
    const bool little = header[0] == 'I' && header[1] == 'I';
    const bool big = header[0] == 'M' && header[1] == 'M';
    const unsigned version = little ? header[2] | header[3] << 8 : big ? header[2] << 8 | header[3] : 0;
    return version == 42 || version == 43;
}

} // namespace

bool readsAsTiff(int fd, std::uint64_t size) {
    if (!startsAsTiff(fd))
        return false;
    TiffFileState state;
    state.fd = fd;
    state.size = size;
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        return false;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), errorHandler, &state);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), warningHandler, &state);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t{64} << 20);
    // Opening for reading reads the first directory.
    const TiffHandle tif(TIFFClientOpenExt("input", "rm", &state, readProc, writeProc, seekProc, closeProc,
                                           sizeProc, mapProc, unmapProc, options.get()));
    return tif != nullptr;
}

void TiffFileIo::fail(const char* what) const {
    std::string reason;
    if (m_state->writeErrno != 0)
        reason = std::strerror(m_state->writeErrno);
    else if (!m_state->libtiffError.empty())
        reason = m_state->libtiffError;
    else
        reason = what;
    throw ConvertError(ErrorKind::Io, "cannot write TIFF: " + reason);
}

} // namespace pellucine
