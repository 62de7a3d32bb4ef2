/*
 * A click on the pill takes the current language's words again, then refills its menu and opens it
 * just below. The check mark therefore follows the choice stored at that moment. Picking an entry
 * emits picked() and leaves m_choice as it was, so the owner has to call setChoice() for the next
 * menu to check the new entry.
 */
#include "languagepill.h"

#include "rules/settingsmenu.h"
#include "texts/mactext.h"

#include <QActionGroup>

LanguagePill::LanguagePill(QWidget *parent)
    : PillButton(QStringLiteral("globe"), parent)
{
    retranslate();
    connect(this, &QAbstractButton::clicked, this, [this] {
        retranslate();
        rebuildMenu()->popup(mapToGlobal(QPoint(0, height())));
    });
}

void LanguagePill::setChoice(const QString &choice)
{
    m_choice = choice;
    retranslate();
}

void LanguagePill::retranslate()
{
    const DesktopLang current = DesktopLang::current();
    const QString name = current.displayName(current);
    setLabel(name);
    setToolTip(MacText::t(QStringLiteral("settings.language")));
    // A screen reader says what the pill is for and what it shows.
    setAccessibleName(MacText::t(QStringLiteral("settings.language_now"), {{QStringLiteral("a"), name}}));
}

QMenu *LanguagePill::rebuildMenu()
{
    m_menu.clear();
    const DesktopLang current = DesktopLang::current();
    // The group belongs to the menu, which outlives its entries, so the old one would stay behind
    // at each rebuild. On the first call the pointer is null and this does nothing.
    delete m_group;
    m_group = new QActionGroup(&m_menu);
    for (const QString &choice : SettingsMenu::languageChoices()) {
        QAction *entry = m_menu.addAction(SettingsMenu::languageLabel(choice, current));
        entry->setCheckable(true);
        entry->setChecked(choice == m_choice);
        entry->setData(choice);
        m_group->addAction(entry);
        connect(entry, &QAction::triggered, this, [this, choice] { Q_EMIT picked(choice); });
    }
    return &m_menu;
}
