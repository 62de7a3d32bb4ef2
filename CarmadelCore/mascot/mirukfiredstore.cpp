/*
 * Remembers shown reminders as a map from key to lock moment. Marking fills it, pruning by that
 * moment keeps it from growing without end, and encode and decode carry it through JSON.
 */
#include "mirukfiredstore.h"

#include "base/json.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
constexpr qint64 secondsPerDay = 86400;
const QString keysKey = QStringLiteral("keys");
}

void MirukFiredStore::mark(const QStringList &firedKeys, qint64 lockAtEpoch)
{
    for (const QString &key : firedKeys)
        keys.insert(key, lockAtEpoch);
}

void MirukFiredStore::prune(qint64 nowEpoch)
{
    // An entry exactly a day old goes too: with now at 1000000 the cutoff is 913600, so 913600 is
    // dropped and 913601 stays.
    const qint64 cutoff = Json::saturatingAdd(nowEpoch, -secondsPerDay);
    keys.removeIf([cutoff](const auto &entry) { return entry.value() <= cutoff; });
}

QSet<QString> MirukFiredStore::set() const
{
    const QList<QString> names = keys.keys();
    return {names.begin(), names.end()};
}

QByteArray MirukFiredStore::encode() const
{
    QJsonObject map;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        map.insert(it.key(), it.value());
    return QJsonDocument(QJsonObject{{keysKey, map}}).toJson(QJsonDocument::Compact);
}

std::optional<MirukFiredStore> MirukFiredStore::decode(const QByteArray &json)
{
    Json::StrictReader store(QJsonDocument::fromJson(json).object());
    Json::StrictReader map(store.object(keysKey));
    MirukFiredStore result;
    for (const QString &key : map.object().keys())
        result.keys.insert(key, map.integer(key));
    // Checked after the loop, so one bad entry rejects the whole store instead of losing just that
    // entry.
    if (!store.ok() || !map.ok())
        return std::nullopt;
    return result;
}
