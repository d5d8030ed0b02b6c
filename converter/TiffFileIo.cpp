#include "TiffFileIo.h"

#include "ConvertError.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace pellucine {

// What libtiff's callbacks learn about a failure.
struct TiffFileState {
    int fd = -1;
    int writeErrno = 0;
    std::string libtiffError;
};

namespace {

TiffFileState& stateOf(thandle_t handle) {
    return *static_cast<TiffFileState*>(handle);
}

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
    return ::read(stateOf(handle).fd, buffer, static_cast<std::size_t>(size));
}

tmsize_t writeProc(thandle_t handle, void* buffer, tmsize_t size) {
    TiffFileState& state = stateOf(handle);
    const auto* p = static_cast<const char*>(buffer);
    tmsize_t left = size;
    while (left > 0) {
        const ssize_t n = ::write(state.fd, p, static_cast<std::size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            state.writeErrno = n < 0 ? errno : ENOSPC;
            return -1;
        }
        p += n;
        left -= n;
    }
    return size;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    const off_t result = ::lseek(stateOf(handle).fd, static_cast<off_t>(offset), whence);
    return result < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(result);
}

// The caller owns the descriptor and checks its close itself.
int closeProc(thandle_t) {
    return 0;
}

toff_t sizeProc(thandle_t handle) {
    struct stat st {};
    return ::fstat(stateOf(handle).fd, &st) == 0 ? static_cast<toff_t>(st.st_size) : 0;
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
