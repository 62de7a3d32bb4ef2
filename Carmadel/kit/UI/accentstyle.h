#pragma once

#include <QProxyStyle>

// The desktop's own style, except that the controls it draws (push and tool
// buttons, check boxes, list rows) show the keyboard focus with the focus
// ring of the screens' own controls, and text it draws greyed out is flat,
// without the raised white copy some styles put under it.
class AccentStyle : public QProxyStyle
{
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};
