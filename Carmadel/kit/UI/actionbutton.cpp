/*
 * Sizes and paints a rounded button from its role, title and icon. sizeHint and paintEvent rely on
 * the same title font and icon gap, so a change to what one of them lays out has to be made in the
 * other too, or the content no longer fits the fixed size. Colours are looked up at each paint,
 * which is why a new role needs only a repaint.
 */
#include "actionbutton.h"

#include "brand.h"
#include "card.h"
#include "theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int sidePadding = 16;
constexpr int verticalPadding = 8;
constexpr int leastHeight = 34;
constexpr qreal cornerRadius = 10;
constexpr int iconGap = 6;

QFont titleFont()
{
    return Theme::font(Theme::TextStyle::bodyStrong);
}

} // namespace

ActionButton::Look ActionButton::look(Role role, bool enabled)
{
    if (!enabled)
        return ButtonLook::disabled();
    switch (role) {
    case Role::primary:
        return {Qt::white, Theme::readable(Brand::green, Qt::white), Qt::transparent};
    case Role::destructive:
        return {Qt::white, Theme::readable(Brand::coral, Qt::white), Qt::transparent};
    case Role::secondary:
        break;
    }
    return {Brand::ink, Brand::paper, Brand::line};
}

ActionButton::ActionButton(const QString &title, Role role, QWidget *parent)
    : KitButton(parent)
    , m_role(role)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(title);
}

void ActionButton::setRole(Role role)
{
    m_role = role;
    update();
}

QSize ActionButton::sizeHint() const
{
    const QFontMetrics metrics(titleFont());
    // The width the title takes as drawing measures it, not a sum of
    // rounded advances that can fall short of it.
    const int title = metrics.boundingRect(QRect(0, 0, 100'000, 1'000), Qt::AlignCenter, text()).width();
    const int iconRoom = icon().isNull() ? 0 : iconSize().width() + iconGap;
    // A 16 wide icon and a 60 wide title give 16 + 6 + 60 + 32 = 114. Text 20 high gives 36, while
    // text 16 high gives 32 and is raised to 34.
    return {iconRoom + title + 2 * sidePadding, qMax(leastHeight, metrics.height() + 2 * verticalPadding)};
}

QSize ActionButton::minimumSizeHint() const
{
    return sizeHint();
}

void ActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity holds for the rest of the painting, so face, icon, title and focus ring dim
    // together.
    if (isDown())
        painter.setOpacity(0.8);
    const Look colours = look(m_role, isEnabled());
    QPainterPath face;
    // Half a pixel in, so that the 1 wide outline stays within the button.
    face.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(face, colours.background);
    if (colours.border.alpha() > 0)
        painter.strokePath(face, QPen(colours.border, 1, colours.borderStyle));
    // An icon stands before the title, the two centred as one row.
    QRect title = rect();
    if (!icon().isNull()) {
        const QSize side = iconSize();
        // In a button 114 wide, a row of 16 + 6 + 60 = 82 starts at 16, and the title's box starts
        // at 38.
        const int row = side.width() + iconGap + QFontMetrics(titleFont()).horizontalAdvance(text());
        const QPoint origin((width() - row) / 2, (height() - side.height()) / 2);
        // Disabled, the icon takes the title's grey: a white icon would
        // vanish once the face is gone.
        QPixmap glyph = icon().pixmap(side, devicePixelRatioF());
        if (!isEnabled()) {
            QPainter tint(&glyph);
            // SourceIn keeps the glyph's alpha and replaces its colour, so the icon's shape stays.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(glyph.rect(), colours.foreground);
        }
        painter.drawPixmap(QRect(origin, side), glyph);
        title.setLeft(origin.x() + side.width() + iconGap);
        // setLeft kept the right edge, so the width is set afterwards; the extra 1 leaves the
        // title a pixel to spare.
        title.setWidth(row - side.width() - iconGap + 1);
    }
    painter.setFont(titleFont());
    painter.setPen(colours.foreground);
    painter.drawText(title, Qt::AlignCenter | Qt::TextSingleLine, text());
    if (showsFocusRing(*this))
        paintFocusRing(painter, rect(), cornerRadius, colours.border.alpha() == 0);
}
