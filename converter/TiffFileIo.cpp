#include "TiffFileIo.h"

#include "ConvertError.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pellucine {

namespace {

// Files up to this size are put together in memory. A batch's typical file fits; a large image's first
// strip does not, so it costs no more than a copy of the header.
constexpr std::uint64_t kInMemoryBytes = std::uint64_t{1} << 18;

// The memory for that, kept by each thread from one file to the next.
thread_local std::vector<std::uint8_t> t_fileImage;

} // namespace

// The file as libtiff sees it, and what its callbacks learn about a failure.
struct TiffFileState {
    int fd = -1;
    int writeErrno = 0;
    std::string libtiffError;
    std::uint64_t position = 0;
    std::uint64_t size = 0;
    bool inMemory = true;
    std::vector<std::uint8_t> image; // the file's bytes while inMemory, up to size

    bool writeAt(const std::uint8_t* bytes, std::uint64_t count, std::uint64_t offset);
    bool leaveMemory();
};

// Through interruptions and short writes; a write that makes no progress is a full disk.
bool TiffFileState::writeAt(const std::uint8_t* bytes, std::uint64_t count, std::uint64_t offset) {
    while (count > 0) {
        const ssize_t n = ::pwrite(fd, bytes, static_cast<std::size_t>(count), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            writeErrno = n < 0 ? errno : ENOSPC;
            return false;
        }
        bytes += n;
        count -= static_cast<std::uint64_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool TiffFileState::leaveMemory() {
    inMemory = false;
    return writeAt(image.data(), size, 0);
}

namespace {

TiffFileState& stateOf(thandle_t handle) {
    return *static_cast<TiffFileState*>(handle);
}

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
    TiffFileState& state = stateOf(handle);
    if (!state.inMemory) {
        const ssize_t n =
            ::pread(state.fd, buffer, static_cast<std::size_t>(size), static_cast<off_t>(state.position));
        if (n > 0)
            state.position += static_cast<std::uint64_t>(n);
        return n;
    }
    const std::uint64_t available = state.size > state.position ? state.size - state.position : 0;
    const auto n =
        static_cast<std::size_t>(std::min<std::uint64_t>(available, static_cast<std::uint64_t>(size)));
    if (n > 0)
        std::memcpy(buffer, state.image.data() + state.position, n);
    state.position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t writeProc(thandle_t handle, void* buffer, tmsize_t size) {
    TiffFileState& state = stateOf(handle);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    const auto count = static_cast<std::uint64_t>(size);
    const std::uint64_t end = state.position + count;
    if (state.inMemory && end > kInMemoryBytes && !state.leaveMemory())
        return -1;
    if (state.inMemory) {
        // The memory holds an earlier file's bytes past the size: a gap libtiff leaves reads as zeros,
        // as in a file.
        if (state.image.size() < end)
            state.image.resize(end);
        if (state.position > state.size)
            std::memset(state.image.data() + state.size, 0, state.position - state.size);
        std::memcpy(state.image.data() + state.position, bytes, count);
    } else if (!state.writeAt(bytes, count, state.position)) {
        return -1;
    }
    state.position = end;
    state.size = std::max(state.size, end);
    return size;
}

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

void TiffFileIo::Closer::operator()(TIFF* tif) const {
    TIFFClose(tif);
}

TiffFileIo::TiffFileIo(int fd, bool bigTiff) : m_state(std::make_unique<TiffFileState>()) {
    m_state->fd = fd;
    m_state->image.swap(t_fileImage);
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

TiffFileIo::~TiffFileIo() {
    m_tif.reset();
    m_state->image.swap(t_fileImage);
}

void TiffFileIo::finish() {
    m_tif.reset();
    if (m_state->inMemory && !m_state->leaveMemory())
        fail("cannot write the TIFF file");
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
