#pragma once

#include "Ports/pickeragent.h"
#include "rules/apppickerrules.h"
#include "rules/apprestrictionpolicy.h"
#include "rules/childstate.h"
#include "rules/incomingcommand.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

// The editor of this computer's limited apps: the mode, the selection, a
// search over the installed apps, the suggested groups and the save that
// hands the list to the child agent as a command made here. A list changed
// meanwhile by the family service is not overwritten: saving then loads it
// and says so.
class AppPickerModel : public QObject
{
    Q_OBJECT

public:
    explicit AppPickerModel(std::unique_ptr<PickerAgent> agent, QObject *parent = nullptr);
    ~AppPickerModel() override;

    // Reads the agent's list and scans the installed apps.
    void load();

    const QList<Platform::InstalledApp> &apps() const { return m_apps; }
    const AppPickerRules::Snapshot &initial() const { return m_initial; }
    const AppPickerRules::Snapshot &current() const { return m_current; }
    QString search() const { return m_search; }
    bool saving() const { return m_saving; }
    bool confirmEmpty() const { return m_confirmEmpty; }
    // Why the list on screen was reloaded.
    std::optional<QString> note() const { return m_note; }

    QList<Platform::InstalledApp> filtered() const;
    bool matches(const Platform::InstalledApp &app) const;
    bool canSave() const;
    qsizetype selectedCount() const { return m_current.active().size(); }
    bool isSelected(const QString &id) const { return m_current.active().contains(id); }
    // Listed, but not found on this computer.
    bool isAbsent(const QString &id) const { return !m_installed.contains(id); }

    void setMode(const QString &mode);
    void setSearch(const QString &search);
    void mark(const QSet<QString> &ids, bool on);
    // Select all or deselect all: the apps the search shows.
    void markShown(bool on);
    // The whole list, whatever the search shows.
    void markSuggestion(AppRestrictionPolicy::Suggestion group);

    // The save button: asks first when the list would be empty.
    void requestSave();
    void confirmSave();
    void cancelSave();

    // `apps` with the selection's apps that are not installed (an app of the
    // built-in list by its name, any other by its identifier), sorted by name
    // in the interface language.
    static QList<Platform::InstalledApp> arranged(QList<Platform::InstalledApp> apps,
                                                  const AppPickerRules::Snapshot &selection);

Q_SIGNALS:
    void changed();
    // The list was applied, or the user went back.
    void done();

private:
    static QCoro::Task<> scan(QPointer<AppPickerModel> self, QCoro::Task<QList<Platform::InstalledApp>> apps);
    static QCoro::Task<> finishSave(QPointer<AppPickerModel> self, QCoro::Task<bool> processing);
    void save();
    void setCurrent(AppPickerRules::Snapshot snapshot);

    std::unique_ptr<PickerAgent> m_agent;
    QList<Platform::InstalledApp> m_apps;
    // The identifiers of the apps the scan found.
    QSet<QString> m_installed;
    AppPickerRules::Snapshot m_initial;
    AppPickerRules::Snapshot m_current;
    QString m_search;
    bool m_saving = false;
    bool m_confirmEmpty = false;
    std::optional<QString> m_note;
};
