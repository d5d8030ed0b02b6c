#pragma once

namespace pellucine {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Runs first in main, before any file
// is opened: a file opened with one of those closed would get its number, and a line written to
// standard error would land in that file, a result being written perhaps. Whether all three are open.
bool openMissingStandardStreams();

// Writes out what standard output still holds; whether everything written to it arrived, with errno set
// when not (a full disk, a closed pipe).
bool standardOutputWritten();

} // namespace pellucine
