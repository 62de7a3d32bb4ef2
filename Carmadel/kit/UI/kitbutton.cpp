#include "kitbutton.h"

#include "brand.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyleHints>

namespace {

// The window's property holding the time of the last Return or Enter that
// pressed one of its buttons, in the key events' own clock.
constexpr char lastReturnProperty[] = "carmadelLastReturn";

// Whether the Return or Enter `key` comes so soon after the one that last
// pressed a button of `window` that it is one press counted twice (a double
// press, a bouncing key): the first press may have hidden its button and put
// the keyboard on another command. An event that carries no time is never
// taken for a bounce.
bool isBounce(QWidget &window, const QKeyEvent &key)
{
    const qulonglong now = key.timestamp();
    if (now == 0)
        return false;
    const QVariant last = window.property(lastReturnProperty);
    window.setProperty(lastReturnProperty, now);
    if (!last.isValid())
        return false;
    const qulonglong then = last.toULongLong();
    return now >= then && now - then < qulonglong(QGuiApplication::styleHints()->keyboardInputInterval());
}

// What a screen reader hears of a kit button: its title as shown (an
// ampersand is a word, not a mnemonic, unlike Qt's own reading of a button's
// text); a check box, or a radio button when it is one choice of an
// exclusive group; and the press or toggle action.
class KitButtonAccessible : public QAccessibleWidget
{
public:
    explicit KitButtonAccessible(KitButton *button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
    }

    QAccessible::Role role() const override
    {
        const QAbstractButton &self = button();
        if (!self.isCheckable())
            return QAccessible::Button;
        const bool oneOfMany = self.autoExclusive() || (self.group() && self.group()->exclusive());
        return oneOfMany ? QAccessible::RadioButton : QAccessible::CheckBox;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return button().text();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = button().isDown();
        if (button().isCheckable()) {
            state.checkable = true;
            state.checked = button().isChecked();
        }
        return state;
    }

    QStringList actionNames() const override
    {
        if (!widget()->isEnabled())
            return QAccessibleWidget::actionNames();
        return QStringList{button().isCheckable() ? toggleAction() : pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        if (widget()->isEnabled() && (name == pressAction() || name == toggleAction()))
            button().click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton &button() const { return *static_cast<QAbstractButton *>(widget()); }
};

QAccessibleInterface *kitButtonAccessible(const QString &, QObject *object)
{
    if (auto *button = qobject_cast<KitButton *>(object))
        return new KitButtonAccessible(button);
    return nullptr;
}

} // namespace

ButtonLook ButtonLook::disabled()
{
    return {Brand::muted, Qt::transparent, Brand::withOpacity(Brand::muted, 0.6), Qt::DashLine};
}

KitButton::KitButton(QWidget *parent)
    : QAbstractButton(parent)
{
    static const bool readable = (QAccessible::installFactory(kitButtonAccessible), true);
    Q_UNUSED(readable)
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
    if (isEnabled() && !event->isAutoRepeat() && !isBounce(*window(), *event))
        click();
}
