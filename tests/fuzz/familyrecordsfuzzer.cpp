// The family records of the parent console as the service sends them: a
// reply object whose lists ("devices", "commands", "requests", …) hold the
// entries, each read as every kind of record, and the reply itself read as
// one device's apps.
#include "fuzzsupport.h"

#include "rules/commandhistoryitem.h"
#include "rules/extratimerequest.h"
#include "rules/familydevice.h"
#include "rules/familyjson.h"
#include "rules/managedappsinfo.h"

#include <QCollator>
#include <QJsonArray>

namespace {

const Date receivedAt = Date::fromEpoch(1'765'800'000);

void readEntry(const QJsonObject &json)
{
    // The tolerant helpers never fail on any field.
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        FamilyJson::text(json, it.key());
        FamilyJson::wholeNumber(json, it.key());
        FamilyJson::flag(json, it.key());
        FamilyJson::textSet(json, it.key());
    }

    // Only a missing identity drops an entry.
    FUZZ_CHECK(CommandHistoryItem::fromJson(json).has_value() == json.value(QStringLiteral("command_id")).isString());
    FUZZ_CHECK(
        ExtraTimeRequest::fromJson(json).has_value()
        == (json.value(QStringLiteral("requestId")).isString() || json.value(QStringLiteral("request_id")).isString()));

    const auto device = FamilyDevice::fromJson(json, receivedAt);
    FUZZ_CHECK(device.has_value() == json.value(QStringLiteral("device_id")).isString());
    if (!device)
        return;
    FUZZ_CHECK(!device->name.isEmpty());
    device->limitOn();
    // The time left never grows as time passes and is never negative.
    std::optional<qint64> earlier;
    for (const double later : {0.0, 1.0, 3600.0, 1e12, -1e12, 1e300}) {
        const auto left = device->secondsLeft(receivedAt + later);
        FUZZ_CHECK(left.has_value() == (device->lockUntilEpoch >= 1));
        if (!left)
            continue;
        FUZZ_CHECK(*left >= 0);
        if (earlier && later > 0)
            FUZZ_CHECK(*left <= *earlier);
        if (later >= 0)
            earlier = left;
    }
}

// The apps come sorted by label, ignoring case; reading again gives the same.
void readApps(const QJsonObject &json)
{
    QCollator collator{QLocale(QLocale::English)};
    const ManagedAppsInfo info = ManagedAppsInfo::fromJson(json, collator);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (qsizetype i = 1; i < info.apps.size(); ++i)
        FUZZ_CHECK(collator.compare(info.apps[i - 1].label, info.apps[i].label) <= 0);
    FUZZ_CHECK(ManagedAppsInfo::fromJson(json, collator) == info);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto reply = Fuzz::object(Fuzz::bytes(data, size));
    if (!reply)
        return 0;
    readEntry(*reply);
    readApps(*reply);
    for (const QJsonValue &list : *reply) {
        const QJsonArray entries = list.toArray();
        for (const QJsonValue &entry : entries) {
            if (entry.isObject())
                readEntry(entry.toObject());
        }
    }
    return 0;
}
