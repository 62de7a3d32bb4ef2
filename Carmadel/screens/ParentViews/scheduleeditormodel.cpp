/*
 * Loads a device's break schedule, edits it as list rows and saves it against the policy it was
 * loaded from. load() sets both the base and the rules; the edit methods touch only the rules, so
 * the base stays what the server gave until the next load. save() sends the two together and acts
 * on the outcome. Both run as coroutines that hold a guarded pointer, as the sheet may close and
 * take the model with it before the answer comes.
 */
#include "scheduleeditormodel.h"

#include "server/apierror.h"
#include "texts/mactext.h"

#include <QPointer>

#include <algorithm>

ScheduleEditorModel::ScheduleEditorModel(ParentConsole &console, const FamilyDevice &device,
                                         std::function<QUuid()> makeUuid, QObject *parent)
    : QObject(parent)
    , m_console(console)
    , m_device(device)
    , m_makeUuid(std::move(makeUuid))
{
}

QString ScheduleEditorModel::title() const
{
    return MacText::t(QStringLiteral("schedule.title_device"), {{QStringLiteral("a"), m_device.name}});
}

QString ScheduleEditorModel::saveLabel() const
{
    return MacText::t(m_saving ? QStringLiteral("common.saving") : QStringLiteral("schedule.save"));
}

void ScheduleEditorModel::load()
{
    [](QPointer<ScheduleEditorModel> self, QCoro::Task<ParentConsole::DevicePolicy> running) -> QCoro::Task<> {
        std::optional<QString> failure;
        std::optional<ParentConsole::DevicePolicy> policy;
        try {
            // The error is kept in a local first, because the model may be gone by now and is
            // checked only after the try block.
            policy = co_await std::move(running);
        } catch (const APIError &error) {
            failure = error.errorDescription();
        }
        if (!self)
            co_return;
        if (policy) {
            // A successful load replaces the edits as well as the base. After a failed one both
            // stay as they were, and only the error is set.
            self->m_base = policy;
            self->m_rules.replace(policy->rules);
            self->m_loadError.reset();
        } else {
            self->m_loadError = failure;
        }
        Q_EMIT self->changed();
    }(this, m_console.loadPolicy(m_device.id));
}

void ScheduleEditorModel::addRule()
{
    ScheduleRule rule;
    // The id is the prefix and the first eight hex digits of a UUID, such as sch_1a2b3c4d.
    // makeUuid can be passed in, which makes the ids predictable where that is wanted.
    rule.id = QStringLiteral("sch_") + m_makeUuid().toString(QUuid::WithoutBraces).left(8).toLower();
    rule.name = MacText::t(QStringLiteral("schedule.bedtime"));
    rule.startTime = QStringLiteral("21:00");
    rule.endTime = QStringLiteral("06:30");
    rule.daysOfWeek = {1, 2, 3, 4, 5, 6, 7};
    rule.isEnabled = true;
    m_rules.append(rule);
}

void ScheduleEditorModel::deleteRule(const QString &id)
{
    m_rules.removeId(id);
}

void ScheduleEditorModel::setEnabled(qsizetype index, bool enabled)
{
    m_rules.change(int(index), [enabled](ScheduleRule &rule) { rule.isEnabled = enabled; });
}

void ScheduleEditorModel::setName(qsizetype index, const QString &name)
{
    m_rules.change(int(index), [&name](ScheduleRule &rule) { rule.name = name; });
}

// Stored as text in the form that time() reads back.
void ScheduleEditorModel::setStart(qsizetype index, QTime time)
{
    m_rules.change(int(index), [time](ScheduleRule &rule) { rule.startTime = text(time); });
}

void ScheduleEditorModel::setEnd(qsizetype index, QTime time)
{
    m_rules.change(int(index), [time](ScheduleRule &rule) { rule.endTime = text(time); });
}

void ScheduleEditorModel::toggleDay(qsizetype index, int day)
{
    m_rules.change(int(index), [day](ScheduleRule &rule) {
        if (rule.daysOfWeek.contains(day)) {
            // Removes every occurrence, so a day listed twice is off after one press.
            rule.daysOfWeek.removeAll(day);
        } else {
            rule.daysOfWeek.append(day);
            // Keeps the days ascending however they are pressed: turning on 2 in 1, 3, 5 gives 1,
            // 2, 3, 5.
            std::sort(rule.daysOfWeek.begin(), rule.daysOfWeek.end());
        }
    });
}

QTime ScheduleEditorModel::time(const QString &text)
{
    // 06:30 is 390 minutes, which gives hour 6 and minute 30. Text that does not read counts as 0.
    const int minutes = ScheduleRule::minutes(text).value_or(0);
    return QTime(minutes / 60, minutes % 60);
}

QString ScheduleEditorModel::text(QTime time)
{
    // Both parts are padded to two digits, so five past six is 06:05. An invalid QTime reports -1
    // for its parts, hence the check, which turns it into 00:00.
    return QString::asprintf("%02d:%02d", time.isValid() ? time.hour() : 0, time.isValid() ? time.minute() : 0);
}

void ScheduleEditorModel::save()
{
    // Also guarantees that m_base is set, which the call at the end dereferences.
    if (!saveEnabled())
        return;
    // Set before the console is called, so a second save() returns at the check above while this
    // one runs.
    m_saving = true;
    m_saveError.reset();
    Q_EMIT changed();
    [](QPointer<ScheduleEditorModel> self, QCoro::Task<ParentConsole::PolicySave> running) -> QCoro::Task<> {
        const ParentConsole::PolicySave outcome = co_await std::move(running);
        if (!self)
            co_return;
        self->m_saving = false;
        switch (outcome) {
        case ParentConsole::PolicySave::saved:
            Q_EMIT self->closeRequested();
            break;
        case ParentConsole::PolicySave::conflict:
            // The policy changed elsewhere: the server's version replaces the edits.
            self->m_saveError = self->m_console.banner();
            // load() leaves m_saveError alone, so the reason for the conflict stays visible beside
            // the reloaded rules, unless the load fails too and its own error takes precedence.
            self->load();
            break;
        case ParentConsole::PolicySave::failed:
            // The edits stay, with the reason.
            self->m_saveError = self->m_console.banner();
            break;
        }
        Q_EMIT self->changed();
    }(this, m_console.savePolicy(m_device.id, *m_base, m_rules.records()));
}
