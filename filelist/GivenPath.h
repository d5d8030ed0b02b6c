#pragma once

#include <QString>

namespace filelist {

// A path given to the program ("Open with", the command line), with the argument exactly as it was
// given, which every message about it shows.
struct GivenPath {
    QString path;  // to add; empty when the argument names no file of this machine
    QString given; // as given
};

} // namespace filelist
