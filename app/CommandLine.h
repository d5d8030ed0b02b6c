#pragma once

#include <QByteArrayList>
#include <QStringList>

// The paths given to the program, as the file manager's "Open with" or a shell passes them: every
// argument is a path (the program has no options), kept byte for byte, and a relative one is taken
// from the working folder.
QStringList pathsFromCommandLine(const QByteArrayList& arguments);
