#pragma once

#include <QLineEdit>

// The text field of the screens: ink on a white, rounded face with the
// cards' thin border, which turns to the accent while the field has the
// focus; grey placeholder and disabled text.
class TextField : public QLineEdit
{
    Q_OBJECT

public:
    explicit TextField(const QString &placeholder = {}, QWidget *parent = nullptr);

    // The grey prompt in the empty field, which is also the field's name for
    // a screen reader (without the "* " that marks a field as required).
    void setPrompt(const QString &prompt);

    // Typed characters show as dots.
    void setSecret(bool secret);
    // Gives another field (a time or number field) the same look.
    static void giveLook(QWidget *field);
};
