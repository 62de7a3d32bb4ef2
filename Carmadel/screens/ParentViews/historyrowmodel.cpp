/*
 * Turns a command history item into the words, symbol, colour and time its row shows. The
 * functions keep no state, and the shorter timeText fills in the locale and zone for the longer
 * one.
 */
#include "historyrowmodel.h"

#include "UI/brand.h"

#include "texts/desktoplang.h"
#include "texts/vietlabels.h"

namespace HistoryRowModel {

Icon icon(const QString &state)
{
    if (state == u"APPLIED")
        return {QStringLiteral("checkmark.circle.fill"), Brand::green};
    if (state == u"FAILED")
        return {QStringLiteral("exclamationmark.circle.fill"), Brand::coral};
    // Any other state word lands here, an empty one or a lower-case "applied" included.
    return {QStringLiteral("clock"), Brand::muted};
}

QString title(const CommandHistoryItem &item, const std::optional<QString> &deviceName)
{
    QString text = VietLabels::command(item.type);
    if (deviceName)
        text += QStringLiteral(" • ") + *deviceName;
    return text;
}

QString stateLabel(const CommandHistoryItem &item)
{
    return VietLabels::commandState(item.state);
}

std::optional<QString> timeText(const CommandHistoryItem &item, const QLocale &locale, const QTimeZone &zone)
{
    if (!item.createdAt)
        return std::nullopt;
    // Day and time are both read after the zone change: 23:30 UTC on 4 May shows as 5 May in a
    // UTC+7 zone.
    const QDateTime moment = item.createdAt->toDateTime().toTimeZone(zone);
    return locale.toString(moment.date(), QStringLiteral("d MMM")) + u' '
        + locale.toString(moment.time(), QLocale::ShortFormat);
}

std::optional<QString> timeText(const CommandHistoryItem &item)
{
    return timeText(item, DesktopLang::current().locale(), QTimeZone::systemTimeZone());
}

} // namespace HistoryRowModel
