#pragma once

class QCursor;
class QWidget;

// The pointer values the window and the list use: the platform's standard pointer numbers.
namespace pointer {
inline constexpr int Default = 0;
inline constexpr int Arrow = 1;
inline constexpr int Hourglass = 11;
inline constexpr int Custom = 99;

// Sets a widget's pointer by value; Custom shows the picture given with setCustomPicture, or
// the platform's pointing hand when there is none.
void set(QWidget& widget, int value);
int valueOf(const QWidget& widget);
void setCustomPicture(QWidget& widget, const QCursor& picture);
bool hasCustomPicture(const QWidget& widget);
} // namespace pointer
