/*
 * Takes PIN verifiers from a server reply, binds them to a family and device, and converts them to
 * and from their stored form. from() filters through make() and refuses a record left without
 * verifiers, while decode() checks only keys and types. usable() compares the stored binding with
 * the current ids before releasing the list.
 */
#include "boundpinverifiers.h"

#include "base/json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
// One item that is not a string fails the whole list; an empty array gives an empty list, not
// nothing.
std::optional<QStringList> strings(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList texts;
    const QJsonArray items = value.toArray();
    for (const QJsonValue &item : items) {
        if (!item.isString())
            return std::nullopt;
        texts.append(item.toString());
    }
    return texts;
}
}

BoundPinVerifiers BoundPinVerifiers::make(const QString &familyId, const QString &deviceId,
                                          const QStringList &verifiers)
{
    // Matches a ":" anywhere in the text: "ab:cd" stays, "abcd" is dropped.
    return {familyId, deviceId, verifiers.filter(QStringLiteral(":"))};
}

std::optional<BoundPinVerifiers> BoundPinVerifiers::from(const QJsonObject &json)
{
    const QString familyId = Json::string(json, QStringLiteral("familyId"));
    const std::optional<QStringList> verifiers = strings(json.value(QLatin1StringView("verifiers")));
    if (familyId.isEmpty() || !verifiers)
        return std::nullopt;
    // Only a literal false refuses the reply; an absent "hasPin" is no obstacle.
    if (json.value(QLatin1StringView("hasPin")) == QJsonValue(false))
        return std::nullopt;
    BoundPinVerifiers record = make(familyId, Json::string(json, QStringLiteral("deviceId")), *verifiers);
    // Checked after the filter, since a list whose texts all lack ":" is empty only now.
    if (record.verifiers.isEmpty())
        return std::nullopt;
    return record;
}

QStringList BoundPinVerifiers::usable(const std::optional<BoundPinVerifiers> &stored, const QString &currentFamilyId,
                                      const QString &currentDeviceId)
{
    if (!stored || currentFamilyId.isEmpty() || stored->familyId != currentFamilyId)
        return {};
    // Devices are compared only when both ids are known: a record for "d1" gives nothing on "d2",
    // but one without a device id passes.
    if (!stored->deviceId.isEmpty() && !currentDeviceId.isEmpty() && stored->deviceId != currentDeviceId)
        return {};
    return stored->verifiers;
}

QByteArray BoundPinVerifiers::encoded() const
{
    // Joined by hand because QJsonObject sorts its keys and would put "deviceId" first.
    return "{\"familyId\":" + Json::serializeFragment(familyId) + ",\"deviceId\":" + Json::serializeFragment(deviceId)
        + ",\"verifiers\":" + Json::serializeFragment(QJsonArray::fromStringList(verifiers)) + '}';
}

std::optional<BoundPinVerifiers> BoundPinVerifiers::decode(const QByteArray &bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    Json::StrictReader reader(document.object());
    BoundPinVerifiers record{reader.string(QStringLiteral("familyId")), reader.string(QStringLiteral("deviceId")), {}};
    const std::optional<QStringList> verifiers = strings(reader.array(QStringLiteral("verifiers")));
    // The reader reports on the three keys, strings() on the items inside the array, so both
    // results are needed.
    if (!reader.ok() || !verifiers)
        return std::nullopt;
    record.verifiers = *verifiers;
    return record;
}
