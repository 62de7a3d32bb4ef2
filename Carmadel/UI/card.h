#pragma once

#include <QWidget>

// A white card with a thin border: the container most screens group their
// content in. It takes the full width offered; its content sits at the
// leading edge, `padding` inside the border.
class Card : public QWidget
{
    Q_OBJECT

public:
    // Takes ownership of `content`.
    Card(QWidget *content, qreal padding, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
