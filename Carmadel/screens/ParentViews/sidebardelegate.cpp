/*
 * Measures and paints the rows of the sidebar list from the roles of SidebarModel, by the kind of
 * row. sizeHint() and paint() each add up the same paddings and line heights, so a change to one
 * needs the same change in the other. The height of a device row can depend on the width: this
 * computer's tag stands beside the name or on a third line, and both methods ask tagBesideName()
 * which it is. Each row is painted from back to front: selection, focus ring, then content.
 */
#include "sidebardelegate.h"

#include "sidebarmodel.h"

#include "UI/brand.h"
#include "UI/card.h"
#include "UI/cmicon.h"
#include "UI/onlinedot.h"
#include "UI/pill.h"
#include "UI/screentext.h"
#include "UI/theme.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

namespace {

using Kind = SidebarModel::Kind;
using Theme::TextStyle;

constexpr int rowInset = 8; // the selection's gap to the sidebar's edges
constexpr int verticalPadding = 7;
constexpr int lineGap = 2;
// The space above a title's text. sizeHint() adds only 4 below it, so a title stands closer to the
// rows it heads than to those before it.
constexpr int titleTop = 14;
constexpr int dotSide = 9;
constexpr qreal selectionRadius = 10;
constexpr int tagGap = 6;

// The role carries the kind as an int. An index without data reads as 0, which is Kind::title.
Kind kindOf(const QModelIndex &index)
{
    return Kind(index.data(SidebarModel::kindRole).toInt());
}

int lineHeight(TextStyle style)
{
    return QFontMetrics(Theme::font(style)).height();
}

// Draws `text` on one line from `x` to `right`, elided when it does not fit.
void drawLine(QPainter &painter, TextStyle style, const QColor &color, int x, int right, int top, const QString &text)
{
    const QFont font = Theme::font(style);
    const QFontMetrics metrics(font);
    painter.setFont(font);
    painter.setPen(color);
    // A pill can leave no room at all: from x 120 to right 100 the width becomes 0 instead of -20.
    const int width = qMax(0, right - x);
    painter.drawText(QRect(x, top, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text, Qt::ElideRight, width));
}

// The width of the text of a device row in a list `width` wide, as paint()
// places it.
int textWidth(int width)
{
    // Must equal textLeft in paint(), counted from the row's left edge.
    const int left = Theme::sidebarPadding + rowInset / 2 + dotSide + Theme::smallSpacing + 4;
    // The 1 is there because QRect::right() is the last pixel inside: a row 240 wide ends at 239.
    // With a sidebar padding of 12 and a small spacing of 8, the text runs from 37 to 223, so 186
    // are left for it.
    const int right = width - 1 - Theme::sidebarPadding - rowInset / 2;
    return right - left;
}

QString thisComputerTag()
{
    return ScreenText::text("device.this_tag");
}

// This computer's tag stands after its name when both fit the line; else
// on a line of its own under the status, so that the name is never cut for
// it.
// The width of a device's name on one line, as the layout that draws it
// measures it (a sum of rounded advances can fall short of it).
int nameWidth(const QString &name)
{
    // The box is far larger than a name needs, so the measured width isn't limited by it, and
    // TextSingleLine keeps a line break in the name from starting a second line.
    const QFontMetrics metrics(Theme::font(TextStyle::bodyStrong));
    return metrics.boundingRect(QRect(0, 0, 100'000, 1'000), Qt::AlignLeft | Qt::TextSingleLine, name).width();
}

// An exact fit still counts as beside. In a text width of 186, a name of 120, the gap of 6 and a
// tag of 60 fit; one pixel more sends the tag to its own line.
bool tagBesideName(const QString &name, int width)
{
    return nameWidth(name) + tagGap + Pill::sizeFor(thisComputerTag()).width() <= textWidth(width);
}

// Measuring and painting must judge the tag by the same width, or a row could get the height for
// two lines and be painted with three. The viewport gives both the same number, whatever rectangle
// the option carries; without a view the rectangle has to do.
int viewWidth(const QStyleOptionViewItem &option)
{
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}

} // namespace

QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = option.rect.width();
    switch (kindOf(index)) {
    case Kind::title:
        return {width, titleTop + lineHeight(TextStyle::footnote) + 4};
    case Kind::device: {
        // Two lines of text with the gap between them and the padding above and below.
        int height
            = 2 * verticalPadding + lineHeight(TextStyle::bodyStrong) + lineGap + lineHeight(TextStyle::footnote);
        // The tag's own line: one more gap and the height of the pill, which is where paint() puts
        // it.
        if (index.data(SidebarModel::thisComputerRole).toBool()
            && !tagBesideName(index.data(Qt::DisplayRole).toString(), viewWidth(option)))
            height += lineGap + Pill::sizeFor(thisComputerTag()).height();
        return {width, height};
    }
    case Kind::empty:
    case Kind::requests:
    case Kind::history:
        break;
    }
    // For the rows with a single line: the taller of icon and text plus 18. An icon of 18 and a
    // text of 20 give a row of 38.
    return {width, 2 * verticalPadding + qMax(Theme::iconSize, lineHeight(TextStyle::body)) + 4};
}

void SidebarDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view passes the same painter on to the next row. The cases below leave the switch with
    // break, not return, so that restore() is reached.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect box = option.rect;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // Leaving 1 free above and below keeps the fills of two neighbouring selected rows 2 apart.
    const QRectF surface = QRectF(box).adjusted(rowInset, 1, -rowInset, -1);
    // Paper is not painted on an unselected row; there the colour is only handed to the pills.
    const QColor surfaceColor = selected ? Brand::coralDark : Brand::paper;
    if (selected) {
        QPainterPath shape;
        shape.addRoundedRect(surface, selectionRadius, selectionRadius);
        painter->fillPath(shape, surfaceColor);
    }
    if (option.state.testFlag(QStyle::State_HasFocus) && option.widget && showsFocusRing(*option.widget))
        paintFocusRing(*painter, surface.adjusted(-1, -1, 1, 1), selectionRadius);

    const QColor ink = selected ? QColor(Qt::white) : Brand::ink;
    // White alone reads 4.5:1 on the selection; a paler white would not.
    const QColor muted = selected ? QColor(Qt::white) : Brand::muted;
    const int left = box.left() + Theme::sidebarPadding + rowInset / 2;
    // box.right() is already the last pixel inside, so the 1 that textWidth() takes off doesn't
    // appear here.
    const int right = box.right() - Theme::sidebarPadding - rowInset / 2;
    const QString title = index.data(Qt::DisplayRole).toString();

    switch (kindOf(index)) {
    case Kind::title:
        // Starts at the plain sidebar padding, 4 to the left of the content of the other rows.
        drawLine(*painter, TextStyle::footnote, Brand::muted, box.left() + Theme::sidebarPadding, right,
                 box.top() + titleTop, title);
        break;
    case Kind::empty:
        drawLine(*painter, TextStyle::body, Brand::muted, left, right,
                 box.top() + (box.height() - lineHeight(TextStyle::body)) / 2, title);
        break;
    case Kind::device: {
        const int nameTop = box.top() + verticalPadding;
        const int nameHeight = lineHeight(TextStyle::bodyStrong);
        // Centred on the name's line, not on the whole row. Dividing by 2.0 keeps the half pixel:
        // in a line of 20 the dot starts 5.5 below its top.
        const QRectF dot(left, nameTop + (nameHeight - dotSide) / 2.0, dotSide, dotSide);
        // The white outline sets the dot off from the selection's fill, whatever its own colour.
        painter->setPen(selected ? QPen(Qt::white, 1.5) : Qt::NoPen);
        painter->setBrush(OnlineDot::color(index.data(SidebarModel::onlineRole).toBool()));
        painter->drawEllipse(dot);
        const int textLeft = left + dotSide + Theme::smallSpacing + 4;
        const int statusTop = nameTop + nameHeight + lineGap;
        int nameRight = right;
        if (index.data(SidebarModel::thisComputerRole).toBool()) {
            const QString tag = thisComputerTag();
            const QSize pill = Pill::sizeFor(tag);
            const int name = nameWidth(title);
            const bool beside = tagBesideName(title, viewWidth(option));
            // Beside the name the pill is centred on the name's line; otherwise it starts under
            // the status, in the extra height that sizeHint() added.
            const QPointF place = beside
                ? QPointF(textLeft + name + tagGap, nameTop + (nameHeight - pill.height()) / 2.0)
                : QPointF(textLeft, statusTop + lineHeight(TextStyle::footnote) + lineGap);
            Pill::paint(*painter, QRectF(place, pill), tag, selected ? QColor(Qt::white) : Brand::green, surfaceColor);
            // The name keeps its whole measured width before the tag.
            if (beside)
                nameRight = textLeft + name + tagGap / 2;
        }
        drawLine(*painter, TextStyle::bodyStrong, ink, textLeft, nameRight, nameTop, title);
        drawLine(*painter, TextStyle::footnote, muted, textLeft, right, statusTop,
                 index.data(SidebarModel::statusRole).toString());
        break;
    }
    case Kind::requests:
    case Kind::history: {
        const QRectF icon(left, box.top() + (box.height() - Theme::iconSize) / 2.0, Theme::iconSize, Theme::iconSize);
        CmIcon::paint(*painter, icon, CmIcon::nameForSymbol(index.data(SidebarModel::symbolRole).toString()), ink);
        int textRight = right;
        // With no requests there is no pill, and the title may use the full width. The history
        // row's count is 0, so it goes the same way.
        if (const int count = index.data(SidebarModel::countRole).toInt(); count > 0) {
            const QString number = QString::number(count);
            const QSize pill = Pill::sizeFor(number);
            Pill::paint(*painter,
                        QRectF(right - pill.width(), box.top() + (box.height() - pill.height()) / 2.0, pill.width(),
                               pill.height()),
                        number, selected ? QColor(Qt::white) : Brand::coral, surfaceColor);
            // Keeps the title clear of the pill: with right at 223 and a pill of 24, the text ends
            // at 193.
            textRight = right - pill.width() - 6;
        }
        drawLine(*painter, TextStyle::body, ink, left + Theme::iconSize + Theme::smallSpacing + 2, textRight,
                 box.top() + (box.height() - lineHeight(TextStyle::body)) / 2, title);
        break;
    }
    }
    painter->restore();
}
