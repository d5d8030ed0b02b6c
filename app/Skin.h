#pragma once

#include <QString>

class QColor;

class QWidget;

// Sets the colour a control's background is drawn in. Windows, frames and labels fill their
// background with it; option buttons and check boxes stay transparent and take the same colour
// from their container, so the frame style's own shading shows evenly behind them.
void setBackgroundColour(QWidget& control, const QColor& colour);

// True when a directory search for files would list the path: anything but a folder (after
// following a link) that is not hidden.
bool isOrdinaryFile(const QString& path);

// Without the skin file (ProgramFiles::skin) nothing changes. With it the window and its option buttons,
// check boxes, frames and labels take the button-face colour, and the file is applied to the window as a
// style sheet. A skin file that is not a regular file (a pipe, a device) or is larger than 1 MiB throws
// StepFailure before anything changes; one that can't be read throws after the recolouring, which stays done.
void ApplySkin(QWidget& window, const QString& skinFile);
