#include "kitbutton.h"

#include "brand.h"

#include <QKeyEvent>

ButtonLook ButtonLook::disabled()
{
    return {Brand::muted, Brand::line, Qt::transparent};
}

KitButton::KitButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

bool KitButton::event(QEvent *event)
{
    // Setting a title registers the mnemonic of any ampersand in it ("Video
    // & social" would answer Alt+Space): such a shortcut presses nothing.
    if (event->type() == QEvent::Shortcut)
        return true;
    return QAbstractButton::event(event);
}

void KitButton::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || event->modifiers() & ~Qt::KeypadModifier) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    // Taken even when disabled or held down, so that the window around it
    // does not act on the same key.
    event->accept();
    if (isEnabled() && !event->isAutoRepeat())
        click();
}
