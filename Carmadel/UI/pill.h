#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

// A small coloured label: semibold text on a capsule washed in its colour.
class Pill : public QWidget
{
    Q_OBJECT

public:
    Pill(const QString &text, const QColor &color, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QSize sizeHint() const override;

    // The size of a pill showing `text`, and a pill drawn into `box`, for
    // views that paint their rows.
    static QSize sizeFor(const QString &text);
    static void paint(QPainter &painter, const QRectF &box, const QString &text, const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
};
