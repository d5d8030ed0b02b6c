#pragma once

#include <QString>

class QColor;

class QWidget;

// Sets the colour a control's background is drawn in. Windows, frames and labels fill their
// background with it; option buttons and check boxes stay transparent and take the same colour
// from their container, so the frame style's own shading shows evenly behind them.
void setBackgroundColour(QWidget& control, const QColor& colour);

// The skin file, joined to the program's folder.
QString skinFilePath(const QString& programFolder);

// True when a directory search for ordinary files would list the path: a regular file (or a
// link to one) that is not hidden. Folders, devices, pipes and sockets are not ordinary.
bool isOrdinaryFile(const QString& path);

// Without the skin file nothing changes. With it the window and its option buttons, check
// boxes, frames and labels take the button-face colour, and the file is applied to the window
// as a style sheet. Throws StepFailure when the file can't be read; the recolouring stays done.
void ApplySkin(QWidget& window, const QString& programFolder);
