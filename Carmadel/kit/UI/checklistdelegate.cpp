/*
 * Paints the rows of a check list by hand while the desktop's style still decides where the check
 * box belongs. paint() asks the style for its indicator, centres its own box on it horizontally
 * and gives the text the rest of the row. sizeHint() enlarges the base size with the same font and
 * constants, so a change to either shows in both.
 */
#include "checklistdelegate.h"

#include "brand.h"
#include "card.h"
#include "theme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int rowPadY = 8;
constexpr int textGap = 10;
constexpr qreal boxSide = 18;
constexpr qreal boxRadius = 5;

QFont rowFont()
{
    return Theme::font(Theme::TextStyle::body);
}

void paintBox(QPainter &painter, const QRectF &box, bool on)
{
    QPainterPath shape;
    // The inset is half of the 1.5 pixel outline, which keeps the stroke inside the box.
    shape.addRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), boxRadius, boxRadius);
    if (!on) {
        painter.fillPath(shape, Brand::paper);
        painter.strokePath(shape, QPen(Brand::muted, 1.5));
        return;
    }
    painter.fillPath(shape, Theme::readable(Brand::green, Qt::white));
    QPainterPath tick;
    tick.moveTo(box.left() + box.width() * 0.26, box.top() + box.height() * 0.52);
    tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.69);
    tick.lineTo(box.left() + box.width() * 0.75, box.top() + box.height() * 0.33);
    painter.strokePath(tick, QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

} // namespace

void CheckListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem item = option;
    // Fills in the text and the check state from the model; the style needs them to place its
    // indicator.
    initStyleOption(&item, index);
    const QWidget *widget = item.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    const QRect hit = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &item, widget);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (item.state.testFlag(QStyle::State_MouseOver))
        painter->fillRect(item.rect, Brand::cream);
    // QRect::center() rounds down: for an 18 pixel square at 0 it is 8, and 8 - 9 + 1 puts the box
    // back at 0.
    const QRectF box(hit.center().x() - boxSide / 2 + 1, item.rect.center().y() - boxSide / 2 + 1, boxSide, boxSide);
    paintBox(*painter, box, item.checkState == Qt::Checked);
    painter->setFont(rowFont());
    painter->setPen(Brand::ink);
    const QRectF text(box.right() + textGap, item.rect.top(), item.rect.right() - box.right() - textGap,
                      item.rect.height());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(rowFont()).elidedText(item.text, Qt::ElideRight, int(text.width())));
    // The ring needs the window's keyboard flag as well as the focus, so focus gained by a click
    // alone does not show it.
    const bool keyboard = widget && widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
    if (keyboard && item.state.testFlag(QStyle::State_HasFocus))
        paintFocusRing(*painter, item.rect, boxRadius + 3);
    painter->restore();
}

QSize CheckListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    // The taller of the text and the 18 pixel box, plus 8 above and below: at least 34 pixels.
    const int height = qMax(QFontMetrics(rowFont()).height(), int(boxSide)) + 2 * rowPadY;
    return {base.width() + textGap, qMax(base.height(), height)};
}
