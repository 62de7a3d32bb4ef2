#include "accentstyle.h"

#include "card.h"

#include <QStyleOption>

namespace {

constexpr qreal focusRadius = 6;

} // namespace

void AccentStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                const QWidget *widget) const
{
    if (element != PE_FrameFocusRect) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // As the screens' controls: only once the keyboard has moved the focus.
    if (option->state.testFlag(State_KeyboardFocusChange))
        paintFocusRing(*painter, option->rect, focusRadius);
}

void AccentStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                              const QWidget *widget) const
{
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (element != CE_PushButton || !button || !button->state.testFlag(State_HasFocus)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // A push button shows its focus round its whole face, flat or not,
    // whatever the desktop's style marks it with.
    QStyleOptionButton plain = *button;
    plain.state &= ~State_HasFocus;
    QProxyStyle::drawControl(element, &plain, painter, widget);
    if (button->state.testFlag(State_KeyboardFocusChange))
        paintFocusRing(*painter, button->rect, focusRadius);
}

int AccentStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                           QStyleHintReturn *returnData) const
{
    if (hint == SH_EtchDisabledText)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
