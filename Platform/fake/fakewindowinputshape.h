#pragma once

#include "Platform/windowinputshape.h"

#include <QList>
#include <QRegion>

namespace Platform {

// Records every input shape a window was given.
class FakeWindowInputShape final : public WindowInputShape
{
public:
    bool set(QWindow &, const QRegion &region) override
    {
        m_shapes.append(region);
        return true;
    }

    const QList<QRegion> &shapes() const { return m_shapes; }

private:
    QList<QRegion> m_shapes;
};

} // namespace Platform
