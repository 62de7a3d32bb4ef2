#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

// A small coloured label: semibold text on a capsule washed in its colour,
// the text deepened until it reads on the wash. On a surface darker than its
// colour (a selection) the capsule is filled with the colour and the text
// takes the surface's, as a badge stands out of a selected row.
class Pill : public QWidget
{
    Q_OBJECT

public:
    // `surface` is what the pill stands on.
    Pill(const QString &text, const QColor &color, const QColor &surface, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QSize sizeHint() const override;

    // The size of a pill showing `text`, and a pill drawn into `box`, for
    // views that paint their rows.
    static QSize sizeFor(const QString &text);
    static void paint(QPainter &painter, const QRectF &box, const QString &text, const QColor &color,
                      const QColor &surface);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
    QColor m_surface;
};
