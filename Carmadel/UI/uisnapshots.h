#pragma once

#include "rootview.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

// Pictures of the main screens for development builds: the root view drawn
// at fixed sizes into PNG files.
namespace UiSnapshots {

struct Shot
{
    QString name; // the file is the name followed by ".png"
    QSize size;
    AppRoute::Screen screen;
    // The parent console shows a signed-in sample family.
    bool parentSignedIn;
    bool operator==(const Shot &) const = default;
};

// The six shots, in order.
const QList<Shot> &shots();

// Draws every shot into `folder` (made when missing) and returns the paths
// of the files written; a file that cannot be written is left out. `prepare`
// sets the parent console as a shot needs it before it is drawn.
QStringList render(const QString &folder, const RootView::Factories &factories, const QString &language,
                   const std::function<void(const Shot &)> &prepare);

} // namespace UiSnapshots
