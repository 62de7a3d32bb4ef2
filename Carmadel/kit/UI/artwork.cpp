/*
 * Loads SVG files into renderers shared through one process-wide map keyed by path, which is
 * filled only after a picture has proved usable, so a failed load leaves no entry behind.
 */
#include "artwork.h"

#include <QFile>
#include <QHash>
#include <QSvgRenderer>

namespace Artwork {

namespace {

QHash<QString, std::shared_ptr<QSvgRenderer>> &cache()
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> pictures;
    return pictures;
}

} // namespace

std::shared_ptr<QSvgRenderer> picture(const QString &path)
{
    if (const auto cached = cache().constFind(path); cached != cache().cend())
        return *cached;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    auto renderer = std::make_shared<QSvgRenderer>(file.readAll());
    // A document that parses but has an empty default size counts as failed too.
    if (!renderer->isValid() || renderer->defaultSize().isEmpty())
        return nullptr;
    cache().insert(path, renderer);
    return renderer;
}

bool isCached(const QString &path)
{
    return cache().contains(path);
}

std::shared_ptr<QSvgRenderer> mascot()
{
    if (auto found = picture(mascotPath))
        return found;
    return picture(appIconPath);
}

} // namespace Artwork
