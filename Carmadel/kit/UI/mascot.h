#pragma once

#include <QWidget>

class QSvgRenderer;

// A fixed square that draws one picture centred in it.
class SquarePicture : public QWidget
{
    Q_OBJECT

public:
    using Painter = void (*)(QPainter &painter, const QRectF &box);

    SquarePicture(qreal size, Painter paint, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
    Painter m_paint;
};

// The application's icon as a rounded square avatar; the paw symbol in green
// when the icon cannot be drawn.
class Mascot : public SquarePicture
{
    Q_OBJECT

public:
    explicit Mascot(qreal size, QWidget *parent = nullptr)
        : SquarePicture(size, qOverload<QPainter &, const QRectF &>(&Mascot::paint), parent)
    {
    }

    // The corner radius of the square of side `size`.
    static qreal cornerRadius(qreal size) { return 0.22 * size; }
    // Draws the avatar into `box`.
    static void paint(QPainter &painter, const QRectF &box);
    // The same with the icon given; null draws the fallback.
    static void paint(QPainter &painter, const QRectF &box, QSvgRenderer *icon);
};

// The mascot picture, fitted into a square keeping its proportions; the
// "pets" icon in coral at 0.7 of the square when there is no picture.
class MirukImage : public SquarePicture
{
    Q_OBJECT

public:
    explicit MirukImage(qreal size, QWidget *parent = nullptr)
        : SquarePicture(size, qOverload<QPainter &, const QRectF &>(&MirukImage::paint), parent)
    {
    }

    // Draws the picture into `box`.
    static void paint(QPainter &painter, const QRectF &box);
    // The same with the picture given; null draws the fallback.
    static void paint(QPainter &painter, const QRectF &box, QSvgRenderer *picture);
};
