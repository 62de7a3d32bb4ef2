#pragma once

#include <QStyledItemDelegate>

// Draws the rows of the parent home's list: titles in the palette's muted
// style, devices with their dot, name, tag and status on two lines, the
// family's rows with their symbol and count. A selected row is filled with
// the brand's colour and its text turns white; the focused row shows the
// focus ring.
class SidebarDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
