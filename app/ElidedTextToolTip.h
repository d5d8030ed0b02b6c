#pragma once

#include <QStyledItemDelegate>

// An item view's delegate that shows an item's whole text as its tooltip where the view elides it. Over
// an item shown whole, and beside the items, the view's own tooltip shows.
class ElidedTextToolTip : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};
