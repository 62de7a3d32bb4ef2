#include "drawnregion.h"

#include <QBitmap>
#include <QImage>

QRegion drawnRegion(const QImage &picture)
{
    // Qt's own threshold: a pixel at least half opaque is set in the mask.
    return QRegion(QBitmap::fromImage(picture.createAlphaMask()));
}
