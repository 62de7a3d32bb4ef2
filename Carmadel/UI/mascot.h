#pragma once

#include <QWidget>

// The application's icon as a rounded square avatar; the paw symbol in green
// when the icon cannot be drawn.
class Mascot : public QWidget
{
    Q_OBJECT

public:
    explicit Mascot(qreal size, QWidget *parent = nullptr);

    // The corner radius of the square of side `size`.
    static qreal cornerRadius(qreal size) { return 0.22 * size; }
    // Draws the avatar into `box`.
    static void paint(QPainter &painter, const QRectF &box);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
};

// The mascot picture, fitted into a square keeping its proportions; the
// "pets" icon in coral at 0.7 of the square when there is no picture.
class MirukImage : public QWidget
{
    Q_OBJECT

public:
    explicit MirukImage(qreal size, QWidget *parent = nullptr);

    // Draws the picture into `box`.
    static void paint(QPainter &painter, const QRectF &box);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
};
