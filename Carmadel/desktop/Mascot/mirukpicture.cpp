/*
 * Finds the mascot's vector picture in a list of places and draws it into a bitmap for one screen.
 * An object exists only once a location has yielded a renderer, so the other methods use it
 * unchecked.
 */
#include "mirukpicture.h"

#include "UI/artwork.h"

#include <QPainter>
#include <QSvgRenderer>

QStringList MirukPicture::standardLocations()
{
    QStringList locations{Artwork::mascotPath};
#ifdef CARMADEL_MASCOT_SOURCE_FILE
    locations.append(QStringLiteral(CARMADEL_MASCOT_SOURCE_FILE));
#endif
    return locations;
}

std::optional<MirukPicture> MirukPicture::load(const QStringList &locations)
{
    for (const QString &location : locations) {
        if (auto renderer = Artwork::picture(location))
            return MirukPicture(std::move(renderer));
    }
    return std::nullopt;
}

MirukPicture::MirukPicture(std::shared_ptr<QSvgRenderer> renderer)
    : m_renderer(std::move(renderer))
{
}

QSizeF MirukPicture::size() const
{
    return m_renderer->defaultSize();
}

QImage MirukPicture::render(QSize box, qreal devicePixelRatio) const
{
    // The buffer counts real pixels while the painter works in box units: a 100 x 170 box at ratio
    // 2 gives 200 x 340 pixels.
    QImage image(box * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 200 x 100 picture in that box becomes 100 x 50, with its corner at (0, 60).
    const QSizeF fitted = size().scaled(QSizeF(box), Qt::KeepAspectRatio);
    const QPointF corner((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2);
    m_renderer->render(&painter, QRectF(corner, fitted));
    return image;
}
