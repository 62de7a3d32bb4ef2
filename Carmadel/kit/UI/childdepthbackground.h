#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <array>

// The warm background behind the child computer's screens: a light vertical
// gradient under four soft blurred shapes. It depends only on its size; the
// picture is made once per size and kept.
class ChildDepthBackground : public QWidget
{
    Q_OBJECT

public:
    // One blurred shape, placed relative to the centre of the area.
    struct Shape
    {
        QColor color; // with its opacity
        bool circle;  // else an ellipse
        QSizeF size;
        qreal rotation; // degrees, counter-clockwise
        qreal blurRadius;
        QPointF offset; // from the centre; y grows downwards
        bool operator==(const Shape &) const = default;
    };

    // The shapes for an area of `area`, from the back to the front.
    static std::array<Shape, 4> shapes(QSizeF area);
    // The whole picture for `area` in device pixels; null for an empty area.
    static QImage render(QSize area, qreal devicePixelRatio = 1);

    explicit ChildDepthBackground(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
};
