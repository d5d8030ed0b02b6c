#pragma once

#include <QCursor>
#include <QString>

// Loads a pointer picture from a .cur or .ico file. A cursor file's hotspot is kept; an icon's
// hotspot is its centre, as the platform does. Throws StepFailure("Invalid picture") when the
// file can't be read as a picture.
QCursor loadCursorPicture(const QString& path);
