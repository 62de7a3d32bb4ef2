/*
 * Measures and paints a text capsule with static functions, which the widget itself calls with its
 * stored text and colours. Size and drawing share one font and padding, so a box from sizeFor()
 * fits the text that paint() centres in it.
 */
#include "pill.h"

#include "brand.h"
#include "theme.h"
#include "uifont.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int padX = 10;
constexpr int padY = 4;

QFont pillFont()
{
    return UiFont::font(12, QFont::DemiBold);
}

} // namespace

Pill::Pill(const QString &text, const QColor &color, const QColor &surface, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color)
    , m_surface(surface)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QSize Pill::sizeFor(const QString &text)
{
    const QFontMetrics metrics(pillFont());
    return {metrics.horizontalAdvance(text) + 2 * padX, metrics.height() + 2 * padY};
}

QSize Pill::sizeHint() const
{
    return sizeFor(m_text);
}

void Pill::paint(QPainter &painter, const QRectF &box, const QString &text, const QColor &color, const QColor &surface)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    // The darker of the two decides the style. On a lighter surface the face is 12 percent of the
    // colour laid over it, and the text is made readable against that resulting face, not against
    // the bare surface.
    const bool onDark = Theme::luminance(surface) < Theme::luminance(color);
    const QColor face = onDark ? color : Theme::over(Brand::withOpacity(color, 0.12), surface);
    painter.fillPath(capsule, face);
    painter.setFont(pillFont());
    painter.setPen(onDark ? surface : Theme::readable(color, face));
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore();
}

void Pill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_text, m_color, m_surface);
}
