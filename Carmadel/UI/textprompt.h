#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// A small window-modal question with one text field: a title, a body, the
// field with its placeholder and two buttons. The field is built with the
// prompt, so its placeholder shows from the first frame. On the confirming
// button it reports the text and empties the field (a PIN or password does
// not stay in it); it deletes itself when closed.
class TextPrompt : public QDialog
{
    Q_OBJECT

public:
    TextPrompt(const QString &title, const QString &body, const QString &placeholder, QWidget *parent);

    QLineEdit *field() const { return m_field; }
    void setText(const QString &text);
    // Typed characters show as dots.
    void setSecret(bool secret);
    void setButtonTexts(const QString &confirm, const QString &cancel);

Q_SIGNALS:
    void submitted(const QString &text);

protected:
    void done(int result) override;

private:
    QLineEdit *m_field;
    QPushButton *m_confirm;
    QPushButton *m_cancel;
};
