#pragma once

#include <QString>

#include <memory>

class QSvgRenderer;

// The application's own pictures: SVG files, read and decoded once each.
namespace Artwork {

// Resource paths of the pictures.
inline const QString appIconPath = QStringLiteral(":/app/carmadel.svg");
inline const QString mascotPath = QStringLiteral(":/mascot/mascot.svg");
// The mascot drawn for the tray, where it is 16 to 24 pixels high.
inline const QString trayIconPath = QStringLiteral(":/tray/tray.svg");

// The decoded picture at `path`, or null when the file is missing or is not a
// valid SVG. Pictures that loaded are kept for the life of the process; a
// failed one is read again at the next call.
std::shared_ptr<QSvgRenderer> picture(const QString &path);
bool isCached(const QString &path);

// The mascot picture: the mascot, else the application icon, else null.
std::shared_ptr<QSvgRenderer> mascot();

} // namespace Artwork
