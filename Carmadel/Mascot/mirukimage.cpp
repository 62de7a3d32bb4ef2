/*
 * Finds the first usable mascot drawing among several locations and renders it to a transparent
 * image of a requested size.
 */
#include "mirukimage.h"

#include <QPainter>
#include <QSvgRenderer>

// The resources live in a static library: this links them in. Outside any
// namespace, as resource initialisers are global.
static void registerMascotResources()
{
    Q_INIT_RESOURCE(mascot);
}

QStringList MirukImage::standardLocations()
{
    // Must run before a ":/" path is opened, or the linked-in resource is not found.
    registerMascotResources();
    QStringList locations{QStringLiteral(":/mascot/mascot.svg")};
#ifdef CARMADEL_MASCOT_SOURCE_FILE
    locations.append(QStringLiteral(CARMADEL_MASCOT_SOURCE_FILE));
#endif
    return locations;
}

std::optional<MirukImage> MirukImage::load(const QStringList &locations)
{
    for (const QString &location : locations) {
        auto renderer = std::make_shared<QSvgRenderer>(location);
        // A drawing without a size is passed over too, since its proportions could not be kept
        // when scaling.
        if (renderer->isValid() && !renderer->defaultSize().isEmpty())
            return MirukImage(std::move(renderer));
    }
    return std::nullopt;
}

MirukImage::MirukImage(std::shared_ptr<QSvgRenderer> renderer)
    : m_renderer(std::move(renderer))
{
}

QSizeF MirukImage::size() const
{
    return m_renderer->defaultSize();
}

QImage MirukImage::render(QSize box, qreal devicePixelRatio) const
{
    // The box is in logical pixels: 100 x 120 at a ratio of 2 allocates 200 x 240.
    QImage image(box * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds undefined pixels until filled.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 200 x 100 drawing in a 100 x 100 box becomes 100 x 50 with its corner at (0, 25).
    const QSizeF fitted = size().scaled(QSizeF(box), Qt::KeepAspectRatio);
    const QPointF corner((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2);
    m_renderer->render(&painter, QRectF(corner, fitted));
    return image;
}
