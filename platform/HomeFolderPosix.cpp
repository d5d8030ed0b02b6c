#include "platform/HomeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <unistd.h>

void setHomeWhenUnset() {
    const char* home = std::getenv("HOME");
    if (home && *home)
        return;
    // An entry with long fields needs a larger buffer than the suggested size: grow it and ask again.
    for (std::size_t size = 4096; size <= 1024 * 1024; size *= 4) {
        std::vector<char> buffer(size);
        passwd entry{};
        passwd* found = nullptr;
        const int error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE)
            continue;
        if (error == 0 && found && found->pw_dir && *found->pw_dir)
            ::setenv("HOME", found->pw_dir, 1);
        return;
    }
}
