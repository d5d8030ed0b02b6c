#include "StandardStreams.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace pellucine {

bool openMissingStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number, and the lower ones are open by now: open() gives `fd` itself.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened != fd) {
            if (opened >= 0) {
                ::close(opened);
                errno = EBADF;
            }
            return false;
        }
    }
    return true;
}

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
