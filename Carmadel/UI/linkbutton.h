#pragma once

#include <QAbstractButton>
#include <QColor>

#include <optional>

// A borderless button: an optional icon and a plain text in one colour; the
// whole of it takes clicks and keyboard focus, and it shows the focus ring.
// With `wrap` the text wraps onto more lines when the button is narrow.
class LinkButton : public QAbstractButton
{
    Q_OBJECT

public:
    LinkButton(const QString &text, const std::optional<QString> &symbol, const QColor &color,
               QWidget *parent = nullptr, bool wrap = false);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
