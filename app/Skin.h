#pragma once

#include <QString>

class QWidget;

// The skin file, joined to the program's folder.
QString skinFilePath(const QString& programFolder);

// True when a directory search for ordinary files would list the path: a regular file (or a
// link to one) that is not hidden. Folders, devices, pipes and sockets are not ordinary.
bool isOrdinaryFile(const QString& path);

// Without the skin file nothing changes. With it the window and its option buttons, check
// boxes, frames and labels take the button-face colour, and the file is applied to the window
// as a style sheet. Throws StepFailure when the file can't be read; the recolouring stays done.
void ApplySkin(QWidget& window, const QString& programFolder);
