/*
 * Draws a button whose colours are chosen once, at construction, and whose size follows its title.
 * One measurement, titleBox(), feeds the size hint, the height for a width and the painting, so
 * the sizes reported to the layout match what is drawn. The icon, when there is one, takes a fixed
 * share of the width before the title is wrapped in the rest.
 */
#include "bigbutton.h"

#include "brand.h"
#include "card.h"
#include "cmicon.h"
#include "theme.h"
#include "uifont.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal iconSide = 18;
constexpr qreal iconGap = 8;
constexpr int leastHeight = 48;
constexpr int sidePadding = 16;
constexpr int verticalPadding = 8;
constexpr int cornerRadius = 16;
// Below this the title would wrap a word at a time.
constexpr int leastTitleWidth = 72;
constexpr int titleFlags = Qt::AlignCenter | Qt::TextWordWrap;
// More than any title needs, across or down.
constexpr int unboundedWidth = 100'000;

} // namespace

BigButton::Look BigButton::look(const QColor &tint, bool filled, bool outlined)
{
    if (outlined)
        return {Brand::ink, Qt::white, Brand::ink};
    if (filled)
        return {Qt::white, Theme::readable(tint, Qt::white), Qt::transparent};
    // Coral is matched as an exact colour, alpha included; a coral that differs in any channel
    // takes the wash below.
    if (tint == Brand::coral)
        return {Theme::readable(Brand::coralDark, Brand::coralTint), Brand::coralTint, Qt::transparent};
    // The wash is judged over the darker of the surfaces buttons stand on.
    const QColor wash = Brand::withOpacity(tint, 0.12);
    return {Theme::readable(tint, Theme::over(wash, Brand::cream)), wash, Qt::transparent};
}

BigButton::BigButton(const QString &title, const std::optional<QString> &systemImage, const QColor &tint, bool filled,
                     bool outlined, QWidget *parent)
    : KitButton(parent)
    , m_look(look(tint, filled, outlined))
{
    if (systemImage)
        m_iconName = CmIcon::nameForSymbol(*systemImage);
    setText(title);
    setAccessibleName(title);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QFont BigButton::titleFont() const
{
    return UiFont::font(15, QFont::Bold);
}

int BigButton::besideTitle() const
{
    // With an icon this is 2 * 16 + 18 + 8 = 58 pixels, without one 32.
    return 2 * sidePadding + (m_iconName ? int(iconSide + iconGap) : 0);
}

QRect BigButton::titleBox(int width) const
{
    const QFontMetrics metrics(titleFont());
    // A button 200 pixels wide with an icon wraps its title within 200 - 58 = 142. At least one
    // pixel is kept, so a width smaller than the padding still gives a rectangle to wrap in.
    return metrics.boundingRect(QRect(0, 0, qMax(1, width - besideTitle()), unboundedWidth), titleFlags, text());
}

QSize BigButton::sizeHint() const
{
    // The title's width on one line as the layout that draws it measures it:
    // a sum of rounded advances can fall short of it, and the title then
    // wraps in the width it asked for (Chinese titles did).
    const int oneLine = titleBox(unboundedWidth).width();
    return {oneLine + besideTitle(), qMax(leastHeight, QFontMetrics(titleFont()).height() + 2 * verticalPadding)};
}

QSize BigButton::minimumSizeHint() const
{
    const QSize ideal = sizeHint();
    // A short title keeps its one-line width as the minimum; a long one with an icon may be
    // squeezed to 72 + 58 = 130 pixels.
    return {qMin(ideal.width(), leastTitleWidth + besideTitle()), ideal.height()};
}

int BigButton::heightForWidth(int width) const
{
    return qMax(leastHeight, titleBox(width).height() + 2 * verticalPadding);
}

void BigButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.setOpacity(0.7);
    const Look colours = isEnabled() ? m_look : ButtonLook::disabled();

    QPainterPath shape;
    // Half of the 1.2 pixel border falls outside the path, so the inset of 0.6 keeps it within the
    // widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), cornerRadius, cornerRadius);
    painter.fillPath(shape, colours.background);
    if (colours.border.alpha() > 0)
        painter.strokePath(shape, QPen(colours.border, 1.2, colours.borderStyle));

    const QRect title = titleBox(width());
    // The icon and the title are centred together as one group.
    const qreal rowWidth = title.width() + (m_iconName ? iconSide + iconGap : 0);
    qreal x = (width() - rowWidth) / 2;
    if (m_iconName) {
        CmIcon::paint(painter, QRectF(x, (height() - iconSide) / 2, iconSide, iconSide), *m_iconName,
                      colours.foreground);
        x += iconSide + iconGap;
    }
    painter.setFont(titleFont());
    painter.setPen(colours.foreground);
    // The spare pixel of width leaves room for rounding, so a line that fitted when measured is
    // not wrapped again here.
    painter.drawText(QRectF(x, (height() - title.height()) / 2.0, title.width() + 1, title.height()), titleFlags,
                     text());
    if (showsFocusRing(*this))
        paintFocusRing(painter, rect(), cornerRadius, colours.foreground == Qt::white);
}
