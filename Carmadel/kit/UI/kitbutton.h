#pragma once

#include <QAbstractButton>
#include <QColor>

// The colours of a kit button in one state.
struct ButtonLook
{
    QColor foreground; // the title and icon
    QColor background;
    QColor border; // transparent: no border
    Qt::PenStyle borderStyle = Qt::SolidLine;
    bool operator==(const ButtonLook &) const = default;

    // Any disabled button: grey text in a dashed grey outline without a
    // face, plainly not a choice and unlike any button that can be pressed
    // (a quiet grey one, or a white one with a solid outline).
    static ButtonLook disabled();
};

// What every button of the screens' kit shares: it takes the keyboard focus
// with Tab, and Enter or Return presses it while it has the focus, as Space
// does. A dialog's own Return handling never reaches it: only the focused
// button acts. A second Return that follows the first within the keyboard's
// input interval is the same press (a double press, a bouncing key) and
// presses nothing, whichever button of the window has the focus by then. Its
// title is shown and read as it stands: an ampersand is text, not a keyboard
// mnemonic.
class KitButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit KitButton(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
