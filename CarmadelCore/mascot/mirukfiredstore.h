#pragma once

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// The mascot reminders already shown: each fired-store key (revision "#"
// milestone) with the lock moment, in epoch seconds, of the break it was shown
// for. Kept across restarts as {"keys": {key: epoch, …}}.
struct MirukFiredStore
{
    QMap<QString, qint64> keys;

    // Records each key with this lock moment, replacing an earlier one.
    void mark(const QStringList &firedKeys, qint64 lockAtEpoch);
    // Forgets the reminders of breaks a day or more before now.
    void prune(qint64 nowEpoch);
    QSet<QString> set() const;

    QByteArray encode() const;
    // Nothing when "keys" is missing or is not an object of whole numbers.
    static std::optional<MirukFiredStore> decode(const QByteArray &json);

    bool operator==(const MirukFiredStore &) const = default;
};
