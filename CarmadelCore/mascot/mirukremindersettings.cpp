/*
 * Reads reminder settings from JSON in either of two forms and brings them to one normal shape.
 * parse chooses the reader by the type of the value, and each reader collects raw minutes as
 * 64-bit numbers. The constructor then filters and sorts them, so every path yields a list that
 * keeps the same rules.
 */
#include "mirukremindersettings.h"

#include "base/json.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

// A whole number from a JSON value: a number truncated toward zero and
// saturated to 64 bits, a Boolean as 0 or 1, or a text made of an optional
// sign and decimal digits only.
std::optional<qint64> integerValue(const QJsonValue &value)
{
    if (value.isDouble())
        return Json::saturatingInt64(value.toDouble());
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    // Checked by hand because toLongLong would also accept surrounding spaces. A lone sign has no
    // digits and is refused.
    const qsizetype digits = text.startsWith(u'+') || text.startsWith(u'-') ? 1 : 0;
    if (text.size() == digits
        || !std::all_of(text.begin() + digits, text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    // Digits beyond 64 bits give nothing, whereas a JSON number that large saturates.
    return ok ? std::optional(number) : std::nullopt;
}

MirukReminderSettings parseObject(const QJsonObject &object)
{
    const QJsonValue enabled = object.value(u"mascotEnabled");
    // Only an explicit false turns reminders off; a missing or non-Boolean value counts as on.
    if (enabled.isBool() && !enabled.toBool())
        return MirukReminderSettings::off();
    QList<qint64> milestones;
    const QJsonArray elements = object.value(u"milestones").toArray();
    for (const QJsonValue &element : elements) {
        if (const auto minutes = integerValue(element))
            milestones.append(*minutes);
    }
    const MirukReminderSettings settings(true, milestones);
    // A list with no usable entry falls back to the standard one: [500] gives 10, 5, 1, 0, while
    // [500, "5"] gives just 5.
    return settings.milestones().isEmpty() ? MirukReminderSettings::standard() : settings;
}

// The older form: one row per reminder, each with "isEnabled" and
// "timeOffsetMinutes". The reminder at the break itself always comes once any
// row is enabled.
MirukReminderSettings parseRows(const QJsonArray &rows)
{
    bool anyEnabled = false;
    QList<qint64> milestones;
    for (const QJsonValue &row : rows) {
        if (!row.isObject())
            continue;
        const QJsonValue enabled = row[u"isEnabled"];
        if (enabled.isBool() && !enabled.toBool())
            continue;
        // Set before the offset is read, so an enabled row with an unusable offset still brings
        // the reminder at the break.
        anyEnabled = true;
        const auto minutes = integerValue(row[u"timeOffsetMinutes"]);
        if (minutes && *minutes >= 1 && *minutes <= MirukReminderSettings::maxMilestone)
            milestones.append(*minutes);
    }
    // An empty list of rows ends here too and means off, not standard.
    if (!anyEnabled)
        return MirukReminderSettings::off();
    milestones.append(0);
    return MirukReminderSettings(true, milestones);
}

} // namespace

MirukReminderSettings::MirukReminderSettings(bool enabled, const QList<qint64> &milestones)
    : m_enabled(enabled)
{
    // Dropping the milestones makes every disabled value equal to off().
    if (!enabled)
        return;
    for (const qint64 minutes : milestones) {
        // The range is tested before the cast to int, so narrowing cannot turn a huge value into a
        // valid one. 5, 200, 10, 5 becomes 10, 5 after the sort.
        if (minutes >= 0 && minutes <= maxMilestone && !m_milestones.contains(int(minutes)))
            m_milestones.append(int(minutes));
    }
    std::sort(m_milestones.begin(), m_milestones.end(), std::greater<>());
}

const QList<qint64> &MirukReminderSettings::defaultMilestones()
{
    static const QList<qint64> milestones{10, 5, 1, 0};
    return milestones;
}

const MirukReminderSettings &MirukReminderSettings::standard()
{
    static const MirukReminderSettings settings(true, defaultMilestones());
    return settings;
}

const MirukReminderSettings &MirukReminderSettings::off()
{
    static const MirukReminderSettings settings(false, {});
    return settings;
}

MirukReminderSettings MirukReminderSettings::parse(const std::optional<QJsonValue> &value)
{
    if (value && value->isObject())
        return parseObject(value->toObject());
    if (value && value->isArray())
        return parseRows(value->toArray());
    // No value at all, or one that is neither object nor array, such as null or a number.
    return standard();
}

MirukReminderSettings MirukReminderSettings::parseStored(const QByteArray &json)
{
    return parse(Json::parseFragment(json));
}
