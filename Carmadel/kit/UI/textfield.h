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

    // Typed characters show as dots.
    void setSecret(bool secret);
    // Gives another field (a time or number field) the same look.
    static void giveLook(QWidget *field);
};
