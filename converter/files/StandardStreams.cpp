/*
 * Flushes the C++ stream, then the C stdio buffer behind it, and sets errno to EIO when a failure
 * left it zero.
 */
#include "files/StandardStreams.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

namespace pellucine {

bool standardOutputWritten() {
    std::cout.flush();
    const bool written = std::cout.good() && std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (written)
        return true;
    if (errno == 0)
        errno = EIO;
    return false;
}

} // namespace pellucine
