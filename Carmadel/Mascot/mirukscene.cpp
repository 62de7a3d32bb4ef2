/*
 * Lays out and paints one mascot cue inside a panel. The constructor measures the texts, sizes the
 * bubble from them and renders the mascot once; setFrame then stores the pose and the bubble's
 * opacity, and both paint and clickRegion work from that stored state. A new frame must therefore
 * be set before painting or asking for the region.
 */
#include "mirukscene.h"

#include "Mascot/mirukimage.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

namespace {
const QColor ink(0x20, 0x25, 0x2b);
const QColor muted(0x59, 0x63, 0x6e);
const QColor coral(0xd9, 0x73, 0x5b);
const QColor green(86, 131, 104);
const QString zzzText = QStringLiteral("z z Z");
const QString zzzOverlay = QStringLiteral("zzz");

constexpr int bubbleRadius = 16;
constexpr double bubbleBorder = 1.5;
constexpr int insetTop = 12;
constexpr int insetSide = 14;
constexpr int lineSpacing = 3;

QFont systemFont(int pixelSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}
} // namespace

// The mascot is rendered at the size held in m_geometry, so m_geometry has to stay declared before
// m_mascot: members are initialised in declaration order.
MirukScene::MirukScene(const MirukImage &image, qreal devicePixelRatio, const QString &title, const QString &message)
    : m_geometry(MirukOverlayLayout::geometry(image.size()))
    , m_mascot(image.render(m_geometry.mascot, devicePixelRatio))
    , m_message(message)
    , m_titleFont(systemFont(15, QFont::Bold))
    , m_messageFont(systemFont(13, QFont::Normal))
    , m_zzzFont(systemFont(18, QFont::ExtraBold))
{
    const int textWidth = MirukOverlayLayout::bubbleWidth - 2 * insetSide;
    // The title keeps to one line.
    m_title = QFontMetrics(m_titleFont).elidedText(title, Qt::ElideRight, textWidth);
    const int titleHeight = QFontMetrics(m_titleFont).height();
    // The height given here is only a limit, large enough that the wrapped message is measured in
    // full and never cut.
    const int messageHeight =
        QFontMetrics(m_messageFont).boundingRect(QRect(0, 0, textWidth, 1 << 20), Qt::TextWordWrap, m_message).height();
    // The bubble's height is the two texts, the gap between them and the same inset above and
    // below.
    m_bubble = MirukOverlayLayout::bubbleFrame(m_geometry.panel, m_geometry.mascot,
                                               insetTop + titleHeight + lineSpacing + messageHeight + insetTop);
    m_titleRect = QRect(m_bubble.x() + insetSide, m_bubble.y() + insetTop, textWidth, titleHeight);
    // QRect's bottom is y + height - 1, hence the added 1. A title at y 12 and 18 high ends at 29,
    // so the message starts at 33, which is 12 + 18 + 3.
    m_messageRect = QRect(m_titleRect.x(), m_titleRect.bottom() + 1 + lineSpacing, textWidth, messageHeight);
}

void MirukScene::setFrame(const MirukTimeline::Frame &frame, double bubbleAlpha)
{
    m_pose = frame.pose;
    m_showsZzz = frame.overlay == zzzOverlay;
    m_bubbleAlpha = bubbleAlpha;
}

QRegion MirukScene::clickRegion() const
{
    return MirukOverlayLayout::clickRegion(m_geometry.panel, m_geometry.mascot, m_bubble, m_bubbleAlpha);
}

void MirukScene::paint(QPainter &painter) const
{
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    paintMascot(painter);
    paintZzz(painter);
    paintBubble(painter);
}

void MirukScene::paintMascot(QPainter &painter) const
{
    // A fully transparent mascot is not drawn, and paintZzz stops on the same condition, so the
    // two vanish together.
    if (m_pose.o <= 0)
        return;
    const double width = m_geometry.mascot.width();
    const double height = m_geometry.mascot.height();
    painter.save();
    painter.setOpacity(m_pose.o);
    // About the mascot's bottom centre: move, turn clockwise, then scale.
    painter.translate(m_geometry.panel.width() - width / 2 + m_pose.tx * width,
                      m_geometry.panel.height() + m_pose.ty * height);
    painter.rotate(m_pose.r);
    // Painter transforms act on the drawing in reverse order of these calls, so the picture is
    // scaled first and then turned. The factor sy stretches only the height, and the feet stay put
    // because the origin is there.
    painter.scale(m_pose.s, m_pose.s * m_pose.sy);
    // The target is given in logical units, so the image's extra pixels on a dense screen add
    // sharpness, not size.
    painter.drawImage(QRectF(-width / 2, -height, width, height), m_mascot);
    painter.restore();
}

void MirukScene::paintZzz(QPainter &painter) const
{
    if (!m_showsZzz || m_pose.o <= 0)
        return;
    const double width = m_geometry.mascot.width();
    const double height = m_geometry.mascot.height();
    // At the top right of the mascot's head.
    const QRectF frame(m_geometry.panel.width() - 0.35 * width, m_geometry.panel.height() - height - 6, 70, 24);
    painter.save();
    painter.setOpacity(m_pose.o);
    painter.setFont(m_zzzFont);
    painter.setPen(green);
    painter.drawText(frame, Qt::AlignLeft | Qt::AlignTop, zzzText);
    painter.restore();
}

void MirukScene::paintBubble(QPainter &painter) const
{
    if (m_bubbleAlpha <= 0)
        return;
    painter.save();
    painter.setOpacity(m_bubbleAlpha);
    painter.setPen(QPen(coral, bubbleBorder));
    painter.setBrush(Qt::white);
    // A pen is centred on its path, so the outline is drawn 0.75 further in; otherwise half the
    // border would fall outside m_bubble.
    const double half = bubbleBorder / 2;
    painter.drawRoundedRect(QRectF(m_bubble).adjusted(half, half, -half, -half), bubbleRadius, bubbleRadius);
    painter.setFont(m_titleFont);
    painter.setPen(ink);
    painter.drawText(m_titleRect, Qt::AlignLeft | Qt::AlignTop, m_title);
    painter.setFont(m_messageFont);
    painter.setPen(muted);
    // Wrapping must match the flags and width used for measuring in the constructor, or the text
    // may not fit its rectangle.
    painter.drawText(m_messageRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_message);
    painter.restore();
}
