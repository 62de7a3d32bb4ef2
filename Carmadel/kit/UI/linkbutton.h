#pragma once

#include "kitbutton.h"

#include "theme.h"

#include <QColor>

#include <optional>

class CmIcon;
class TextLabel;

// A borderless button: an optional icon and a plain text in one colour; the
// whole of it takes clicks and keyboard focus, and it shows the focus ring.
// With `wrap` the text wraps onto more lines when the button is narrow. A
// colour too light to read on the screens' light surfaces is deepened until
// it is.
class LinkButton : public KitButton
{
    Q_OBJECT

public:
    LinkButton(const QString &text, const std::optional<QString> &symbol, const QColor &color,
               QWidget *parent = nullptr, bool wrap = false);

    void setTextStyle(Theme::TextStyle style);
    void setTitle(const QString &title);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QColor m_color;
    TextLabel *m_label;
    CmIcon *m_icon = nullptr;
};
