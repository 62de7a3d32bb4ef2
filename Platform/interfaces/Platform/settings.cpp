/*
 * Turns the untyped values that a store returns from `value()` into the types callers ask for.
 * Each reader fetches the value once and checks and converts that one copy, so a write in between
 * cannot mix two values. Scalars convert leniently, while containers and bytes must already have a
 * matching type.
 */
#include "settings.h"

#include "base/json.h"

#include <cmath>

namespace Platform {

std::optional<QString> Settings::string(const QString &key) const
{
    const auto stored = value(key);
    if (!stored || !stored->canConvert<QString>())
        return std::nullopt;
    // A string list of one item would otherwise convert to that item's text.
    if (stored->typeId() == QMetaType::QVariantList || stored->typeId() == QMetaType::QVariantMap
        || stored->typeId() == QMetaType::QStringList)
        return std::nullopt;
    return stored->toString();
}

bool Settings::boolean(const QString &key) const
{
    const auto stored = value(key);
    if (!stored)
        return false;
    // QVariant's own conversion would take "no" for true. Here " Yes " and "1" give true, "0.0"
    // and "no" false.
    if (stored->typeId() == QMetaType::QString) {
        const QString text = stored->toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("yes"))
            return true;
        bool ok = false;
        const double number = text.toDouble(&ok);
        return ok && number != 0;
    }
    return stored->toBool();
}

double Settings::number(const QString &key) const
{
    const auto stored = value(key);
    if (!stored)
        return 0;
    bool ok = false;
    const double number = stored->toDouble(&ok);
    // Text that does not parse, NaN and infinities all read as 0, so `integer()` gets a finite
    // number too.
    return ok && std::isfinite(number) ? number : 0;
}

qint64 Settings::integer(const QString &key) const
{
    return Json::saturatingInt64(number(key));
}

std::optional<QVariantMap> Settings::dictionary(const QString &key) const
{
    const auto stored = value(key);
    if (!stored || stored->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return stored->toMap();
}

std::optional<QByteArray> Settings::data(const QString &key) const
{
    const auto stored = value(key);
    // Text is refused, though QVariant could convert it to bytes.
    if (!stored || stored->typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return stored->toByteArray();
}

std::optional<QVariantList> Settings::list(const QString &key) const
{
    const auto stored = value(key);
    if (!stored)
        return std::nullopt;
    if (stored->typeId() == QMetaType::QVariantList || stored->typeId() == QMetaType::QStringList)
        return stored->toList();
    return std::nullopt;
}

std::optional<QStringList> Settings::stringList(const QString &key) const
{
    const auto items = list(key);
    if (!items)
        return std::nullopt;
    QStringList texts;
    for (const QVariant &item : *items) {
        // One item of another type voids the whole list; an empty list stays an empty list.
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        texts.append(item.toString());
    }
    return texts;
}

} // namespace Platform
