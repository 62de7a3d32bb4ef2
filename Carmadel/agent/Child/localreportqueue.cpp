/*
 * Keeps no copy in memory: append() and remove() read the whole settings list, change it and write
 * it back through store(), where the capacity is applied.
 */
#include "localreportqueue.h"

#include "Platform/settings.h"
#include "base/settingskeys.h"

#include <QVariantList>

#include <algorithm>

namespace {
const QString commandIdKey = QStringLiteral("commandId");

// An empty or non-string id counts as none; the whole report must then be equal, so identical
// copies go together.
bool standsFor(const QJsonObject &queued, const QJsonObject &handled)
{
    const QJsonValue id = handled.value(commandIdKey);
    if (id.isString() && !id.toString().isEmpty())
        return queued.value(commandIdKey) == id;
    return queued == handled;
}
}

LocalReportQueue::LocalReportQueue(Platform::Settings &settings)
    : m_settings(settings)
{
}

QList<QJsonObject> LocalReportQueue::reports() const
{
    const auto stored = m_settings.list(SettingsKeys::pendingLocalReports);
    if (!stored)
        return {};
    QList<QJsonObject> reports;
    for (const QVariant &entry : *stored) {
        // One entry of another type voids the whole list, and the next append() then stores its
        // report alone.
        if (entry.typeId() != QMetaType::QVariantMap)
            return {};
        reports.append(QJsonObject::fromVariantMap(entry.toMap()));
    }
    return reports;
}

void LocalReportQueue::store(const QList<QJsonObject> &reports)
{
    QVariantList entries;
    // With 53 reports the loop starts at index 3 and drops the three oldest; with 50 or fewer it
    // starts at 0.
    for (qsizetype i = std::max<qsizetype>(0, reports.size() - capacity); i < reports.size(); ++i)
        entries.append(reports[i].toVariantMap());
    m_settings.setList(SettingsKeys::pendingLocalReports, entries);
}

void LocalReportQueue::append(const QJsonObject &report)
{
    store(reports() << report);
}

void LocalReportQueue::remove(const QList<QJsonObject> &handled)
{
    QList<QJsonObject> rest = reports();
    rest.removeIf([&](const QJsonObject &queued) {
        return std::any_of(handled.cbegin(), handled.cend(),
                           [&](const QJsonObject &report) { return standsFor(queued, report); });
    });
    store(rest);
}

void LocalReportQueue::clear()
{
    store({});
}
