#pragma once

#include "theme.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>

#include <utility>

class IconButton;
class LinkButton;
class QAbstractButton;
class QAbstractScrollArea;
class QDialog;
class QHBoxLayout;
class QBoxLayout;
class QLabel;
class QLayout;
class QVBoxLayout;
class QWidget;

// Small builders the screens share. Every text is plain text.
namespace ViewKit {

void setColor(QWidget *widget, const QColor &color);
// A borderless button showing a symbol of the icon set.
IconButton *iconButton(const QString &symbol, qreal size, const QColor &color);
void setIcon(QAbstractButton *button, const QString &symbol, qreal size, const QColor &color);
// The eye button beside a password field as it stands: its icon, and the
// name and tooltip of what pressing it does (show or hide the password).
void setRevealButton(QAbstractButton *eye, bool revealed, qreal size);
// Names an icon-only button for a screen reader and the pointer's tooltip.
void nameIconButton(QAbstractButton *button, const QString &name);
// A borderless text button in a text style.
LinkButton *linkButton(const QString &text, Theme::TextStyle style, const QColor &color);
// Fills `widget`'s background with `color`.
void setBackground(QWidget *widget, const QColor &color);
// Fills `owner` with a frameless scroll area around a cream page and returns
// the page's column, with `margin` on every side and `spacing` between items.
QVBoxLayout *scrollColumn(QWidget *owner, int margin, int spacing);
// A scroll area around a page of controls: it takes no keyboard focus of
// its own (the Tab key goes from control to control and the page follows
// it), and scrolls with the screens' own scroll bars.
void makePageArea(QAbstractScrollArea *area);
// Keeps a window of fixed width at the height its content needs at that
// width (wrapped text included), whenever its content changes; the person
// cannot resize it. A window given a `usual` height keeps that one unless its
// content needs more.
void keepHeightFitted(QWidget *window, int usual = 0);
// A sheet's frame: a dialog of its window with a title and a close button,
// which neither maximises nor minimises.
void frameAsSheet(QDialog *sheet);
// Return or Enter pressed inside `window` where no button has the keyboard
// (in a field) presses `button` while it is shown and enabled. A focused
// kit button takes those keys itself.
void pressOnReturn(QWidget *window, QAbstractButton *button);
// Puts the keyboard in the first text field of `area` (in the Tab key's
// order) when `area` is shown, and again whenever the fields it shows change
// (a step of a form appears) while none of them has the focus.
void focusFirstField(QWidget *area);
// Names `sheet` by the title it shows, for a screen reader and its frame.
void nameSheet(QWidget *sheet, const QString &title);
// Puts the keyboard on `widget` (its focus proxy, when it has one), with the
// focus ring shown: the keyboard is where a keyboard user acts next.
void showFocus(QWidget *widget);
// Makes `sheet` a window-modal sheet on the product's background that goes
// when closed, and returns its column, headed by `title` and, when given,
// `body`.
QVBoxLayout *sheetColumn(QDialog *sheet, const QString &title, const QString &body);
// Removes and deletes every item of `layout`.
void clear(QLayout *layout);

// A row that holds `widget` centred: up to its maximum width, the rest of
// the space split evenly on both sides.
QHBoxLayout *centredRow(QWidget *widget);
// A page's scroll area that lets what is behind it show through.
void makeSeeThrough(QAbstractScrollArea *area);

// Keeps the keyboard off a command the person did not choose. Made before a
// change that may hide or disable the control holding the focus inside
// `area`; when it goes, a focus that the change took from that control lands
// on the control's replacement when one is set and shown, else on `landing`
// (a card or a heading, which Return does not press): never on whatever
// control comes next in the Tab order, as it would by itself.
class FocusLanding
{
public:
    FocusLanding(QWidget *area, QWidget *landing);
    FocusLanding(const FocusLanding &) = delete;
    FocusLanding &operator=(const FocusLanding &) = delete;
    ~FocusLanding();

    void setReplacement(QWidget *control, QWidget *replacement);

private:
    QPointer<QWidget> m_focused;
    bool m_ring = false;
    QPointer<QWidget> m_landing;
    QList<std::pair<QWidget *, QPointer<QWidget>>> m_replacements;
};

} // namespace ViewKit
