#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// A small coloured label: semibold text on a capsule washed in its colour.
class Pill : public QWidget
{
    Q_OBJECT

public:
    Pill(const QString &text, const QColor &color, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
};
