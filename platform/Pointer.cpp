/*
 * Keeps each widget's pointer state in two dynamic properties on the widget itself, a number and
 * an optional custom cursor, so no other storage is needed. set records the number and shows the
 * matching Qt cursor; setCustomPicture stores the picture and shows it at once only when Custom is
 * already in force.
 */
#include "platform/Pointer.h"

#include <QCursor>
#include <QVariant>
#include <QWidget>

namespace {
const char* const ValueProperty = "pointerValue";
const char* const PictureProperty = "pointerPicture";
} // namespace

namespace pointer {

void set(QWidget& widget, int value) {
    widget.setProperty(ValueProperty, value);
    switch (value) {
    case Arrow:
        widget.setCursor(Qt::ArrowCursor);
        break;
    case Hourglass:
        widget.setCursor(Qt::WaitCursor);
        break;
    case Custom:
        widget.setCursor(hasCustomPicture(widget) ? widget.property(PictureProperty).value<QCursor>()
                                                  : QCursor(Qt::PointingHandCursor));
        break;
    // Default and any unlisted number unset the cursor, so the widget shows its parent's.
    default:
        widget.unsetCursor();
        break;
    }
}

int valueOf(const QWidget& widget) {
    // A widget never given a value has an invalid property, which toInt reads as 0, that is
    // Default.
    return widget.property(ValueProperty).toInt();
}

void setCustomPicture(QWidget& widget, const QCursor& picture) {
    widget.setProperty(PictureProperty, QVariant::fromValue(picture));
    if (valueOf(widget) == Custom)
        widget.setCursor(picture);
}

bool hasCustomPicture(const QWidget& widget) {
    return widget.property(PictureProperty).isValid();
}

} // namespace pointer
