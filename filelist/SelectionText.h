#pragma once

#include <QString>
#include <QStringList>

// The open-file dialog's name buffer, which receives the selection as one text and holds 30000
// characters. One file chosen is its full path. Several are the folder they all stand in (without
// a final separator, except a root folder), then each file's path below that folder: every part
// closed by a NUL, and the whole by one more. Files from several folders are named below the folder
// they share. A selection that does not fit is refused, and the user is sent to "Add All".
namespace filelist {

inline constexpr qsizetype OpenFilesBufferSize = 30000;

// The characters the chosen files take in the buffer, closing NULs included.
qsizetype selectionLength(const QStringList& chosenFiles);

bool selectionFitsBuffer(const QStringList& chosenFiles);

} // namespace filelist
