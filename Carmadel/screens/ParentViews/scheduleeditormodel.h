#pragma once

#include "Ports/parentconsole.h"
#include "UI/recordlistmodel.h"

#include <QTime>
#include <QUuid>

#include <functional>

// The weekly break schedule of one device as the editor sheet edits it: the
// policy as loaded (the base of the save), the rules being edited, and the
// save, which closes the sheet on success, reloads the server's policy after
// a conflict and keeps the edits after any other failure. The rules are a
// list model, so that each edit reaches the sheet as the one row it changes;
// changed() tells of the rest. Times of day are bound as times, never as
// moments of today.
class ScheduleEditorModel : public QObject
{
    Q_OBJECT

public:
    ScheduleEditorModel(ParentConsole &console, const FamilyDevice &device,
                        std::function<QUuid()> makeUuid = &QUuid::createUuid, QObject *parent = nullptr);

    QString title() const;
    // Starts the load; the sheet calls it once it shows.
    void load();

    const std::optional<ParentConsole::DevicePolicy> &base() const { return m_base; }
    const QList<ScheduleRule> &rules() const { return m_rules.records(); }
    QAbstractListModel &ruleList() { return m_rules; }
    // The reason the last load or, failing that, the last save failed.
    std::optional<QString> message() const { return m_loadError ? m_loadError : m_saveError; }
    bool loadingShown() const { return !m_base && !m_loadError; }
    bool saving() const { return m_saving; }
    bool saveEnabled() const { return m_base && !m_saving; }
    QString saveLabel() const;

    void addRule();
    // Removes every rule with this id.
    void deleteRule(const QString &id);
    void setEnabled(qsizetype index, bool enabled);
    void setName(qsizetype index, const QString &name);
    void setStart(qsizetype index, QTime time);
    void setEnd(qsizetype index, QTime time);
    // Turns a day chip of a rule off (every occurrence) or on (sorted in).
    void toggleDay(qsizetype index, int day);
    static bool dayOn(const ScheduleRule &rule, int day) { return rule.daysOfWeek.contains(day); }

    // The time a stored "HH:mm" shows as: midnight when it does not read.
    static QTime time(const QString &text);
    static QString text(QTime time);

    void save();

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    ParentConsole &m_console;
    FamilyDevice m_device;
    std::function<QUuid()> m_makeUuid;
    std::optional<ParentConsole::DevicePolicy> m_base;
    RecordListModel<ScheduleRule> m_rules;
    std::optional<QString> m_loadError;
    std::optional<QString> m_saveError;
    bool m_saving = false;
};
