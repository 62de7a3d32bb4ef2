/*
 * Lays out and draws one cue in panel coordinates. The constructor renders the mascot and the
 * bubble to images at the screen's pixel ratio; setFrame then stores the pose, the overlay flag
 * and the bubble's opacity. Both paint and clickRegion read that stored state, so setFrame has to
 * run before either can match a new frame.
 */
#include "mirukscene.h"

#include "UI/brand.h"
#include "UI/uifont.h"
#include "mirukpicture.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
const QString zzzText = QStringLiteral("z z Z");
const QString zzzOverlay = QStringLiteral("zzz");

constexpr int bubbleRadius = 16;
constexpr double bubbleBorder = 1.5;
constexpr int insetTop = 12;
constexpr int insetSide = 14;
constexpr int lineSpacing = 3;
} // namespace

// Members are initialised in the order the class declares them: m_geometry has to stay ahead of
// m_mascot and m_bubble, which are built from it.
MirukScene::MirukScene(const MirukPicture &image, qreal devicePixelRatio, const QString &title, const QString &message)
    : m_geometry(MirukOverlayLayout::geometry(image.size()))
    , m_mascot(image.render(m_geometry.mascot, devicePixelRatio))
    , m_bubble(renderBubble(m_geometry, title, message, devicePixelRatio))
    , m_zzzFont(UiFont::font(18, QFont::ExtraBold))
    , m_zzz(zzzText)
{
    // Lays the text out ahead of the first frame, in the font paintZzz draws it with.
    m_zzz.prepare(QTransform(), m_zzzFont);
}

MirukScene::Bubble MirukScene::renderBubble(const MirukOverlayLayout::Geometry &geometry, const QString &title,
                                            const QString &message, qreal devicePixelRatio)
{
    const QFont titleFont = UiFont::font(15, QFont::Bold);
    const QFont messageFont = UiFont::font(13, QFont::Normal);
    // 250 less 14 on either side leaves 222 for the text.
    const int textWidth = MirukOverlayLayout::bubbleWidth - 2 * insetSide;
    // The title keeps to one line; the message wraps.
    const QString oneLineTitle = QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, textWidth);
    // The message is measured in a box far higher than it needs, so only the width limits it and
    // the bubble grows with its lines.
    const int titleHeight = QFontMetrics(titleFont).height();
    const int messageHeight
        = QFontMetrics(messageFont).boundingRect(QRect(0, 0, textWidth, 1 << 20), Qt::TextWordWrap, message).height();
    // A title 18 high and a message 32 high give 12 + 18 + 3 + 32 + 12 = 77.
    const QRect frame = MirukOverlayLayout::bubbleFrame(
        geometry.panel, geometry.mascot, insetTop + titleHeight + lineSpacing + messageHeight + insetTop);

    QImage bubble(frame.size() * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    bubble.setDevicePixelRatio(devicePixelRatio);
    bubble.fill(Qt::transparent);
    QPainter painter(&bubble);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(QPen(Brand::coral, bubbleBorder));
    painter.setBrush(Brand::paper);
    // A stroke lies half on each side of its path, so the path moves in by 0.75 to keep the whole
    // border inside the image.
    const double half = bubbleBorder / 2;
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(frame.size())).adjusted(half, half, -half, -half),
                            bubbleRadius, bubbleRadius);
    const QRect titleRect(insetSide, insetTop, textWidth, titleHeight);
    painter.setFont(titleFont);
    painter.setPen(Brand::ink);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignTop, oneLineTitle);
    painter.setFont(messageFont);
    painter.setPen(Brand::muted);
    // QRect's bottom is the last row inside it, hence the 1: a title 18 high ends at row 29 and
    // the message starts at 33.
    painter.drawText(QRect(insetSide, titleRect.bottom() + 1 + lineSpacing, textWidth, messageHeight),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, message);
    // Ended before the image is copied into the result, as Qt makes a deep copy of an image that
    // is still being painted on.
    painter.end();
    return {frame, bubble};
}

void MirukScene::setFrame(const MirukTimeline::Frame &frame, double bubbleAlpha)
{
    m_pose = frame.pose;
    // Only this exact text turns the overlay on; anything else, an empty string included, turns it
    // off.
    m_showsZzz = frame.overlay == zzzOverlay;
    m_bubbleAlpha = bubbleAlpha;
}

QRegion MirukScene::clickRegion() const
{
    return MirukOverlayLayout::clickRegion(m_geometry.panel, m_geometry.mascot, m_bubble.frame, m_bubbleAlpha);
}

void MirukScene::paint(QPainter &painter) const
{
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    paintMascot(painter);
    paintZzz(painter);
    if (m_bubbleAlpha > 0) {
        painter.setOpacity(m_bubbleAlpha);
        painter.drawImage(m_bubble.frame.topLeft(), m_bubble.image);
        painter.setOpacity(1);
    }
}

void MirukScene::paintMascot(QPainter &painter) const
{
    if (m_pose.o <= 0)
        return;
    // The pose moves the mascot by fractions of its own size: a tx of 1 shifts it one full width
    // right, past the panel's edge.
    const double width = m_geometry.mascot.width();
    const double height = m_geometry.mascot.height();
    painter.save();
    painter.setOpacity(m_pose.o);
    // About the mascot's bottom centre: move, turn clockwise, then scale.
    painter.translate(m_geometry.panel.width() - width / 2 + m_pose.tx * width,
                      MirukOverlayLayout::groundY(m_geometry.panel) + m_pose.ty * height);
    painter.rotate(m_pose.r);
    painter.scale(m_pose.s, m_pose.s * m_pose.sy);
    // The origin is at the feet, so with s at 1 an sy of 0.9 lowers the top of a 170 high box by
    // 17 and leaves the feet where they are.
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
    painter.save();
    painter.setOpacity(m_pose.o);
    painter.setFont(m_zzzFont);
    painter.setPen(Brand::green);
    // Placed from the resting box, so the text fades with the mascot but does not follow its
    // moves. In a panel 198 high the ground is at 186 and the text's top at 186 - 170 - 6 = 10.
    painter.drawStaticText(
        QPointF(m_geometry.panel.width() - 0.35 * width, MirukOverlayLayout::groundY(m_geometry.panel) - height - 6),
        m_zzz);
    painter.restore();
}
