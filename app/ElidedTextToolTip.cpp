/*
 * Shows an item's full text as its tooltip only when that text is wider than the room the style
 * gives it. Tooltip events over a valid index are measured here; other events go to the base
 * delegate.
 */
#include "app/ElidedTextToolTip.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

namespace {

// Whether the item's text is wider than the room the style draws it in, less the margins it keeps.
bool isElided(const QStyleOptionViewItem& item, const QWidget& view) {
    const QStyle* style = view.style();
    const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &item, &view);
    // One focus-frame margin plus a pixel on each side. For example, a margin of 2 leaves
    // room.width() - 6 for the text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    return item.fontMetrics.horizontalAdvance(item.text) > room.width() - 2 * margin;
}

} // namespace

bool ElidedTextToolTip::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !view || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem item = option;
    // Fills the copy's text and font from the index, since the option passed in has no text to
    // measure.
    initStyleOption(&item, index);
    if (item.text.isEmpty() || !isElided(item, *view))
        return false;
    // Passing the item's rect hides the tooltip once the pointer leaves that item.
    QToolTip::showText(event->globalPos(), item.text, view->viewport(), option.rect);
    return true;
}
