/*
 * Keeps two snapshots of the limited-apps list, the one last read from the agent and the one being
 * edited, and emits changed() so that a view can read everything again. load() sets both snapshots
 * at once, while the rows follow when the scan ends. Edits pass through setCurrent(), and save()
 * compares a fresh read with the first snapshot before it hands the edited one to the agent as a
 * command. The two waiting steps are static coroutines holding a QPointer, because the model may
 * be destroyed before they resume.
 */
#include "apppickermodel.h"

#include "rules/restrictionmode.h"
#include "texts/desktoplang.h"
#include "texts/mactext.h"

#include <QCollator>
#include <QUuid>

#include <algorithm>

AppPickerModel::AppPickerModel(std::unique_ptr<PickerAgent> agent, QObject *parent)
    : QObject(parent)
    , m_agent(std::move(agent))
{
}

AppPickerModel::~AppPickerModel() = default;

void AppPickerModel::load()
{
    // Both snapshots start equal, so a repeated load drops edits that were not saved.
    m_initial = AppPickerRules::initial(m_agent->state());
    m_current = m_initial;
    Q_EMIT changed();
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    scan(QPointer(this), m_agent->installedApps());
}

QCoro::Task<> AppPickerModel::scan(QPointer<AppPickerModel> self, QCoro::Task<QList<Platform::InstalledApp>> apps)
{
    QList<Platform::InstalledApp> installed = co_await std::move(apps);
    // The pointer is tested after the wait and before any member is touched.
    if (!self)
        co_return;
    // Filled from the scan alone, before arranged() adds rows for missing apps; isAbsent() depends
    // on that difference.
    self->m_installed.clear();
    for (const Platform::InstalledApp &app : std::as_const(installed))
        self->m_installed.insert(app.id);
    // Uses the selection as it is now, so edits made during the scan are counted.
    self->m_apps = arranged(std::move(installed), self->m_current);
    Q_EMIT self->changed();
}

QList<Platform::InstalledApp> AppPickerModel::arranged(QList<Platform::InstalledApp> apps,
                                                       const AppPickerRules::Snapshot &selection)
{
    QSet<QString> known;
    for (const Platform::InstalledApp &app : std::as_const(apps))
        known.insert(app.id);
    // Looks at both sets, not just the active mode's, so a change of mode needs no new rows. With
    // x installed, blocked {x, y} and allowed {y, z}, the list collected is y, y, z.
    QStringList missing;
    for (const QSet<QString> *set : {&selection.blocked, &selection.allowed})
        for (const QString &id : *set)
            if (!known.contains(id))
                missing.append(id);
    // Sets have no order of their own; the sort below must not depend on it.
    missing.sort();
    // An identifier in both sets was collected twice and would otherwise get two rows.
    missing.removeDuplicates();
    for (const QString &id : std::as_const(missing))
        apps.append({id, AppPickerRules::builtInName(id).value_or(id)});

    QCollator collator(DesktopLang::current().locale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so apps with equal names keep the scan's order, followed by the missing ones in
    // identifier order.
    std::stable_sort(apps.begin(), apps.end(),
                     [&collator](const auto &a, const auto &b) { return collator.compare(a.name, b.name) < 0; });
    return apps;
}

bool AppPickerModel::matches(const Platform::InstalledApp &app) const
{
    return m_search.isEmpty() || app.name.contains(m_search, Qt::CaseInsensitive);
}

QList<Platform::InstalledApp> AppPickerModel::filtered() const
{
    QList<Platform::InstalledApp> shown;
    for (const Platform::InstalledApp &app : m_apps)
        if (matches(app))
            shown.append(app);
    return shown;
}

bool AppPickerModel::canSave() const
{
    return AppPickerRules::canSave(m_initial, m_current, !m_apps.isEmpty(), m_saving);
}

void AppPickerModel::setMode(const QString &mode)
{
    // No identifiers are passed, so the rule is asked for a new mode only.
    setCurrent(AppPickerRules::toggle(m_current, QSet<QString>(), mode, false));
}

void AppPickerModel::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    m_search = search;
    Q_EMIT changed();
}

void AppPickerModel::mark(const QSet<QString> &ids, bool on)
{
    setCurrent(AppPickerRules::toggle(m_current, ids, m_current.mode, on));
}

void AppPickerModel::markShown(bool on)
{
    // Rows hidden by the search are left out: with "ch" typed, Chess is marked and Mail keeps its
    // state.
    QSet<QString> ids;
    for (const Platform::InstalledApp &app : filtered())
        ids.insert(app.id);
    mark(ids, on);
}

void AppPickerModel::markSuggestion(AppRestrictionPolicy::Suggestion group)
{
    QSet<QString> ids;
    // Goes through m_apps, not filtered(), and only ever marks; testFlag() lets one app belong to
    // several groups.
    for (const Platform::InstalledApp &app : std::as_const(m_apps))
        if (AppRestrictionPolicy::suggestions(app.id, app.name).testFlag(group))
            ids.insert(app.id);
    mark(ids, true);
}

void AppPickerModel::requestSave()
{
    if (!canSave())
        return;
    if (AppPickerRules::needsEmptyConfirmation(m_current)) {
        // Stays set until confirmSave() or cancelSave(); the view opens its question when it sees
        // this flag.
        m_confirmEmpty = true;
        Q_EMIT changed();
        return;
    }
    save();
}

void AppPickerModel::confirmSave()
{
    // Cleared before save(), which emits changed() itself: a view refreshed with the flag still
    // set would ask again. The signal at the end covers a save() that returns at once.
    m_confirmEmpty = false;
    save();
    Q_EMIT changed();
}

void AppPickerModel::cancelSave()
{
    m_confirmEmpty = false;
    Q_EMIT changed();
}

void AppPickerModel::save()
{
    // Tested again because the model may have changed while the question was open.
    if (!canSave())
        return;
    // The family service may have changed the list since it was loaded: that
    // list is shown for review instead of being overwritten.
    const AppPickerRules::Snapshot latest = AppPickerRules::initial(m_agent->state());
    // Compared with the list as loaded, not as edited. If {a} was loaded, {a, b} chosen and the
    // agent now holds {a, c}, the screen shows {a, c} and b must be chosen again.
    if (latest != m_initial) {
        m_initial = latest;
        m_current = latest;
        m_apps = arranged(m_apps, latest);
        m_note = MacText::t(QStringLiteral("notice.apps_changed"));
        Q_EMIT changed();
        return;
    }
    m_note.reset();
    // Set before the command starts, so canSave() already takes the running save into account.
    m_saving = true;
    Q_EMIT changed();
    IncomingCommand command;
    command.commandId = QStringLiteral("local_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    command.type = QStringLiteral("UPDATE_APP_POLICY");
    command.payload = AppPickerRules::payload(m_current);
    command.createdAtEpoch = 0;
    command.ttlSeconds = 900;
    finishSave(QPointer(this), m_agent->process(std::move(command)));
}

QCoro::Task<> AppPickerModel::finishSave(QPointer<AppPickerModel> self, QCoro::Task<bool> processing)
{
    const bool applied = co_await std::move(processing);
    if (!self)
        co_return;
    // Reset whether or not the command was applied; after a failure the edited snapshot is still
    // there for another try.
    self->m_saving = false;
    Q_EMIT self->changed();
    // Comes last, so nothing here touches the model after the receiver of done() has run.
    if (applied)
        Q_EMIT self->done();
}

void AppPickerModel::setCurrent(AppPickerRules::Snapshot snapshot)
{
    // An edit that changes nothing stays silent, which spares the view a refresh.
    if (snapshot == m_current)
        return;
    m_current = std::move(snapshot);
    Q_EMIT changed();
}
