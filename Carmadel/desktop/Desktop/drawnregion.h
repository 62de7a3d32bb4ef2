#pragma once

#include <QRegion>

class QImage;

// What a translucent picture draws: its pixels that are at least half
// opaque, in the picture's own coordinates. A window cut to it shows what it
// draws and the desktop elsewhere where the display cannot blend its clear
// pixels with what lies behind (an X screen without a compositing manager);
// the faint edges of its anti-aliasing go with the clear pixels.
QRegion drawnRegion(const QImage &picture);
