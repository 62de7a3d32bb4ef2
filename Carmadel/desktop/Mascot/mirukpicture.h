#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSvgRenderer;

// The mascot picture as the overlay draws it: rendered once per cue at the
// size of the mascot box, so that a frame only blits it.
class MirukPicture
{
public:
    // The picture built into the application; in development builds also the
    // source tree's copy, for runs without the resources.
    static QStringList standardLocations();
    // The first of `locations` that holds a valid picture; nothing otherwise.
    static std::optional<MirukPicture> load(const QStringList &locations = standardLocations());

    // The picture's own size (its canvas).
    QSizeF size() const;
    // The picture fitted into `box` without distortion, centred, for a screen
    // of this pixel ratio.
    QImage render(QSize box, qreal devicePixelRatio) const;

private:
    explicit MirukPicture(std::shared_ptr<QSvgRenderer> renderer);

    std::shared_ptr<QSvgRenderer> m_renderer;
};
