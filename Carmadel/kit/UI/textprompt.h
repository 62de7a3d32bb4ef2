#pragma once

#include "actionbutton.h"

#include <QDialog>

class TextField;

// A small window-modal question with one text field: a title, a body, the
// field with its placeholder and two buttons. The field is built with the
// prompt, so its placeholder shows from the first frame, and it has the
// keyboard; Return in it confirms. On the confirming button it reports the
// text and empties the field (a PIN or password does not stay in it); it
// deletes itself when closed.
class TextPrompt : public QDialog
{
    Q_OBJECT

public:
    TextPrompt(const QString &title, const QString &body, const QString &placeholder, QWidget *parent);

    TextField *field() const { return m_field; }
    ActionButton *confirmButton() const { return m_confirm; }
    ActionButton *cancelButton() const { return m_cancel; }
    void setText(const QString &text);
    // Typed characters show as dots.
    void setSecret(bool secret);
    // `confirmRole` draws a confirming button that cannot be undone as such.
    void setButtonTexts(const QString &confirm, const QString &cancel,
                        ActionButton::Role confirmRole = ActionButton::Role::primary);

Q_SIGNALS:
    void submitted(const QString &text);

protected:
    void done(int result) override;

private:
    TextField *m_field;
    ActionButton *m_cancel;
    ActionButton *m_confirm;
};
