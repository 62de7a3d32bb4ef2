/*
 * Reads typed fields out of JSON objects and returns nothing, instead of failing, when a value is
 * missing or of another kind, so that the caller chooses the fallback.
 */
#include "familyjson.h"

#include "base/json.h"

#include <QJsonArray>

namespace FamilyJson {

std::optional<QString> text(const QJsonObject &object, const QString &key)
{
    return Json::optionalString(object, key);
}

std::optional<qint64> wholeNumber(const QJsonObject &object, const QString &key)
{
    return Json::integerOrFlag(object.value(key));
}

std::optional<bool> flag(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isBool())
        return value.toBool();
    // Other numbers, such as 2 or 0.5, fall through and read as absent.
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number == 0)
            return false;
        if (number == 1)
            return true;
    }
    return std::nullopt;
}

std::optional<QSet<QString>> textSet(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // A missing key ends here too, while an empty list gives an empty set. Repeated texts merge
    // into one.
    if (!value.isArray())
        return std::nullopt;
    QSet<QString> texts;
    const QJsonArray elements = value.toArray();
    for (const QJsonValue &element : elements) {
        if (!element.isString())
            return std::nullopt;
        texts.insert(element.toString());
    }
    return texts;
}

} // namespace FamilyJson
