/*
 * Renders a widget onto a paint device without pixels and returns the text runs it drew. of()
 * makes a Device with the widget's size and resolution, QWidget::render() paints into it, and the
 * Recorder behind it turns text items into runs while shapes and pixmaps are dropped. The runs
 * live in the engine inside the Device, so they are copied out before the Device goes.
 */
#include "paintedtext.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QWidget>

namespace PaintedText {

namespace {

// A paint engine that draws nothing and keeps each run of text.
class Recorder : public QPaintEngine
{
public:
    Recorder()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawTextItem(const QPointF &point, const QTextItem &item) override
    {
        if (item.text().trimmed().isEmpty())
            return;
        // The point is the left end of the baseline, so the box starts one ascent above it: y 20
        // with ascent 12 and descent 4 spans 8 to 24.
        const QRectF box(point.x(), point.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        QColor color = painter()->pen().color();
        // Pen alpha 0.5 under painter opacity 0.5 is kept as 0.25.
        color.setAlphaF(float(color.alphaF() * painter()->opacity()));
        runs.append({item.text(), painter()->deviceTransform().mapRect(box), color});
    }

    QList<Run> runs;
};

class Device : public QPaintDevice
{
public:
    explicit Device(const QWidget &widget)
        : m_size(widget.size())
        , m_dpiX(widget.logicalDpiX())
        , m_dpiY(widget.logicalDpiY())
    {
    }

    QPaintEngine *paintEngine() const override { return &m_engine; }
    QList<Run> runs() const { return m_engine.runs; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            // Pixels to millimetres at 25.4 mm an inch, in whole numbers: 960 pixels at 96 dpi
            // give 960 * 254 / 960 = 254.
            return m_size.width() * 254 / (10 * m_dpiX);
        case PdmHeightMM:
            return m_size.height() * 254 / (10 * m_dpiY);
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return m_dpiX;
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return m_dpiY;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
    int m_dpiX;
    int m_dpiY;
    // Mutable because paintEngine() is const but has to hand out an engine that painting can
    // change.
    mutable Recorder m_engine;
};

} // namespace

QList<Run> of(QWidget &widget)
{
    Device device(widget);
    // The empty flags leave out DrawChildren, which render() sets by default.
    widget.render(&device, {}, {}, {});
    return device.runs();
}

} // namespace PaintedText
