/*
 * Paints a rounded button with an optional icon before its title. The constructor settles the
 * three colours once, and each paint reads them with the current enabled and pressed state.
 * Measuring and painting share the title font and the icon constants, so the size hint leaves room
 * for what is drawn.
 */
#include "bigbutton.h"

#include "brand.h"
#include "cmicon.h"
#include "uifont.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal iconSide = 18;
constexpr qreal iconGap = 8;
constexpr int leastHeight = 48;

} // namespace

// The first match wins: an outlined button ignores both `filled` and the tint, and a filled one
// never reaches the coral case. Coral has its own pair of colours; other tints are used for the
// text over a 12% wash of themselves.
BigButton::Look BigButton::look(const QColor &tint, bool filled, bool outlined)
{
    if (outlined)
        return {Brand::ink, Qt::white, Brand::ink};
    if (filled)
        return {Qt::white, tint, Qt::transparent};
    if (tint == Brand::coral)
        return {Brand::coralDark, Brand::coralTint, Qt::transparent};
    return {tint, Brand::withOpacity(tint, 0.12), Qt::transparent};
}

BigButton::BigButton(const QString &title, const std::optional<QString> &systemImage, const QColor &tint, bool filled,
                     bool outlined, QWidget *parent)
    : QAbstractButton(parent)
    , m_look(look(tint, filled, outlined))
{
    if (systemImage)
        m_iconName = CmIcon::nameForSymbol(*systemImage);
    setText(title);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QFont BigButton::titleFont() const
{
    return UiFont::font(15, QFont::Bold);
}

QSize BigButton::sizeHint() const
{
    const QFontMetrics metrics(titleFont());
    // 16 pixels on each side of the row.
    int width = metrics.horizontalAdvance(text()) + 32;
    if (m_iconName)
        width += int(iconSide + iconGap);
    // A font 18 pixels high would need 34, so the button stays at 48; only a font higher than 32
    // makes it grow.
    return {width, qMax(leastHeight, metrics.height() + 16)};
}

QSize BigButton::minimumSizeHint() const
{
    return sizeHint();
}

void BigButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled is tested first, so it hides the pressed state. The opacity applies to everything
    // drawn after it: background, border, icon and text.
    if (!isEnabled())
        painter.setOpacity(0.4);
    else if (isDown())
        painter.setOpacity(0.7);

    QPainterPath shape;
    // The inset is half the 1.2 border, which straddles the path, so the whole stroke falls inside
    // the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 16, 16);
    painter.fillPath(shape, m_look.background);
    if (m_look.border.alpha() > 0)
        painter.strokePath(shape, QPen(m_look.border, 1.2));

    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    const qreal textWidth = metrics.horizontalAdvance(text());
    const qreal rowWidth = textWidth + (m_iconName ? iconSide + iconGap : 0);
    // Icon, gap and title are centred as one block: in a width of 200 with a title of 74, the row
    // takes 100 and starts at 50.
    qreal x = (width() - rowWidth) / 2;
    if (m_iconName) {
        CmIcon::paint(painter, QRectF(x, (height() - iconSide) / 2, iconSide, iconSide), *m_iconName,
                      m_look.foreground);
        x += iconSide + iconGap;
    }
    painter.setFont(font);
    painter.setPen(m_look.foreground);
    // The extra pixel keeps rounding in the text width from cutting the last letter.
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     text());
}
