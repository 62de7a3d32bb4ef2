#pragma once

#include "Platform/windowshape.h"

#include <QList>
#include <QRegion>

namespace Platform {

// Records every shape a window was given; shows through clear pixels, as a
// compositing desktop does, unless told otherwise.
class FakeWindowShape final : public WindowShape
{
public:
    bool setInput(QWindow &, const QRegion &region) override
    {
        m_inputs.append(region);
        return true;
    }

    bool showsThroughClearPixels(QWindow &) override { return m_showsThrough; }

    bool setVisible(QWindow &, const QRegion &region) override
    {
        m_visibles.append(region);
        return true;
    }

    void setShowsThroughClearPixels(bool showsThrough) { m_showsThrough = showsThrough; }
    const QList<QRegion> &inputShapes() const { return m_inputs; }
    const QList<QRegion> &visibleShapes() const { return m_visibles; }

private:
    bool m_showsThrough = true;
    QList<QRegion> m_inputs;
    QList<QRegion> m_visibles;
};

} // namespace Platform
