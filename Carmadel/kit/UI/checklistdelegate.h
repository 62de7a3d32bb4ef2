#pragma once

#include <QStyledItemDelegate>

// Draws the rows of a list of checkable items as the screens' own: a
// rounded check box (green with a white tick when on, a grey outline when
// off) before the item's text in ink, on a row tall enough to click. The
// box stands where the desktop's style takes clicks and Space for the check.
class CheckListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
