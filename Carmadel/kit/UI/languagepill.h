#pragma once

#include "pillbutton.h"

#include <QMenu>
#include <QPointer>
#include <QString>

// The top-row language menu: labelled with the interface language's own
// name, it offers "follow the system" and the ten languages, with the stored
// choice checked.
class QActionGroup;

class LanguagePill : public PillButton
{
    Q_OBJECT

public:
    explicit LanguagePill(QWidget *parent = nullptr);

    // The stored choice: a language code, or "system".
    void setChoice(const QString &choice);
    // Takes the words of the interface language in force.
    void retranslate();
    // Fills the menu anew in the interface language in force.
    QMenu *rebuildMenu();

Q_SIGNALS:
    // The user picked a language code, or "system".
    void picked(const QString &choice);

private:
    QString m_choice;
    QMenu m_menu;
    QPointer<QActionGroup> m_group;
};
