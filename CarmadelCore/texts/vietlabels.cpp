/*
 * Turns raw server values and numbers of seconds into text for the user. The value functions look
 * up a text key in a static table and fetch its text through MacText, passing unknown values
 * through. The time functions clamp or sort the seconds into ranges, cut them down to whole units
 * and fill them into a text, except clock(), which builds its digits itself.
 */
#include "vietlabels.h"

#include "mactext.h"

#include <QHash>

#include <algorithm>

namespace VietLabels {
namespace {

// The text under the key that `keys` gives for `value`, or `value` itself.
QString labelled(const QString &value, const QHash<QString, QString> &keys)
{
    // The tables hold keys rather than texts because they are built once, while the interface
    // language may change between calls; the text is fetched anew each time.
    const auto key = keys.constFind(value);
    return key == keys.constEnd() ? value : MacText::t(*key);
}

} // namespace

QString platform(const QString &value)
{
    // These names read the same in every language, so they bypass the text tables.
    static const QHash<QString, QString> fixed{
        {QStringLiteral("iOS"), QStringLiteral("iPhone / iPad")},
        {QStringLiteral("Android"), QStringLiteral("Android")},
        {QStringLiteral("Android_TV"), QStringLiteral("Android TV")},
    };
    // A null and an empty string are equal as hash keys, so both find the last entry.
    static const QHash<QString, QString> keys{
        {QStringLiteral("macOS"), QStringLiteral("platform.mac")},
        {QStringLiteral("Windows"), QStringLiteral("platform.windows")},
        {QString(), QStringLiteral("common.device")},
    };
    const auto name = fixed.constFind(value);
    if (name != fixed.constEnd())
        return *name;
    // Linux agents register as "Linux"; others have sent it in lower case.
    if (value.compare(u"Linux", Qt::CaseInsensitive) == 0)
        return MacText::t(QStringLiteral("platform.linux"));
    return labelled(value, keys);
}

QString command(const QString &type)
{
    // Several types share one key: LOCK_APP and DEVICE_LOCK both read as cmd.lock. A label
    // therefore cannot be turned back into its type.
    static const QHash<QString, QString> keys{
        {QStringLiteral("LOCK_APP"), QStringLiteral("cmd.lock")},
        {QStringLiteral("DEVICE_LOCK"), QStringLiteral("cmd.lock")},
        {QStringLiteral("REQUEST_IMMEDIATE_RESTRICTION"), QStringLiteral("cmd.lock")},
        {QStringLiteral("UNLOCK_APP"), QStringLiteral("cmd.unlock")},
        {QStringLiteral("RELEASE_RESTRICTION"), QStringLiteral("cmd.unlock")},
        {QStringLiteral("GRANT_EXTRA_TIME"), QStringLiteral("cmd.grant")},
        {QStringLiteral("REDUCE_EXTRA_TIME"), QStringLiteral("cmd.reduce")},
        {QStringLiteral("UNLOCK_ALL"), QStringLiteral("cmd.unlock_all")},
        {QStringLiteral("RESTORE_RESTRICTIONS"), QStringLiteral("cmd.restore")},
        {QStringLiteral("APPLY_POLICY"), QStringLiteral("cmd.apply_policy")},
        {QStringLiteral("UPDATE_APP_POLICY"), QStringLiteral("cmd.app_policy")},
        {QStringLiteral("REQUEST_APP_INVENTORY"), QStringLiteral("cmd.inventory")},
        {QStringLiteral("QUERY_STATUS"), QStringLiteral("cmd.query")},
    };
    return labelled(type, keys);
}

QString commandState(const QString &state)
{
    // Matching is exact, case included: "queued" is not found and would be shown as it is.
    static const QHash<QString, QString> keys{
        {QStringLiteral("QUEUED"), QStringLiteral("cmdstate.queued")},
        {QStringLiteral("DELIVERED"), QStringLiteral("cmdstate.delivered")},
        {QStringLiteral("APPLIED"), QStringLiteral("cmdstate.applied")},
        {QStringLiteral("FAILED"), QStringLiteral("cmdstate.failed")},
        {QStringLiteral("UNSUPPORTED"), QStringLiteral("cmdstate.unsupported")},
        {QStringLiteral("EXPIRED"), QStringLiteral("cmdstate.expired")},
    };
    return labelled(state, keys);
}

QString duration(qint64 seconds)
{
    const qint64 t = std::max<qint64>(seconds, 0);
    if (t >= 3600) {
        // Leftover seconds are dropped, not rounded: 3725 gives 1 hour and 125 / 60 = 2 minutes,
        // while 3659 gives 0 minutes and so takes the text with hours alone.
        const qint64 minutes = t % 3600 / 60;
        if (minutes == 0)
            return MacText::t(QStringLiteral("dur.h"), {{QStringLiteral("a"), QString::number(t / 3600)}});
        return MacText::t(
            QStringLiteral("dur.hm"),
            {{QStringLiteral("a"), QString::number(t / 3600)}, {QStringLiteral("b"), QString::number(minutes)}});
    }
    if (t < 60)
        return MacText::t(QStringLiteral("dur.s"), {{QStringLiteral("a"), QString::number(t)}});
    // Here t lies between 60 and 3599, so the number shown runs from 1 to 59; 119 seconds still
    // read as 1 minute.
    return MacText::t(QStringLiteral("dur.m"), {{QStringLiteral("a"), QString::number(t / 60)}});
}

QString clock(qint64 seconds)
{
    const qint64 t = std::max<qint64>(seconds, 0);
    const auto twoDigits = [](qint64 value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); };
    // For 3725 this gives "02:05", and the hour put in front below makes "1:02:05". Hours are
    // neither padded nor turned into days: 90000 gives "25:00:00".
    QString minutesAndSeconds = twoDigits(t % 3600 / 60) + QLatin1Char(':') + twoDigits(t % 60);
    if (t < 3600)
        return minutesAndSeconds;
    return QString::number(t / 3600) + QLatin1Char(':') + minutesAndSeconds;
}

QString lastSeen(std::optional<qint64> seconds)
{
    if (!seconds)
        return MacText::t(QStringLiteral("seen.never"));
    const qint64 s = *seconds;
    // Negative times end up here too. From 90 seconds on whole minutes are shown, so the first
    // number to appear is 1.
    if (s <= 89)
        return MacText::t(QStringLiteral("seen.now"));
    if (s < 3600)
        return MacText::t(QStringLiteral("seen.min"), {{QStringLiteral("a"), QString::number(s / 60)}});
    if (s < 86400)
        return MacText::t(QStringLiteral("seen.hour"), {{QStringLiteral("a"), QString::number(s / 3600)}});
    // Only days take a plural form. The number is at least 1 here; 259200 seconds give 3, for
    // which Polish asks for "seen.day_few".
    return MacText::count(QStringLiteral("seen.day"), s / 86400);
}

QStringList weekdayShort()
{
    return weekdayShort(DesktopLang::current());
}

QStringList weekdayShort(DesktopLang lang)
{
    QStringList names;
    // The keys run from "weekday.short1" to "weekday.short7", so day 1 is at position 0. The list
    // has seven entries even if a text is missing, since t() then answers with the English text or
    // the key.
    for (int day = 1; day <= 7; ++day)
        names.append(MacText::t(QStringLiteral("weekday.short") + QString::number(day), {}, lang));
    return names;
}

} // namespace VietLabels
