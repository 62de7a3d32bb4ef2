// The family's devices as the service lists them: a reply {"devices": […]}
// or one device object.
#include "fuzzsupport.h"

#include "base/json.h"
#include "rules/familydevice.h"
#include "rules/familyjson.h"

namespace {

const Date receivedAt = Date::fromEpoch(1'765'800'000);

void readDevice(const QJsonObject &json)
{
    // The tolerant helpers never fail on any field.
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        FamilyJson::text(json, it.key());
        FamilyJson::wholeNumber(json, it.key());
        FamilyJson::flag(json, it.key());
        FamilyJson::textSet(json, it.key());
    }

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto reply = Fuzz::object(Fuzz::bytes(data, size));
    if (!reply)
        return 0;
    readDevice(*reply);
    for (const QJsonValue &entry : Json::array(*reply, QStringLiteral("devices"))) {
        if (entry.isObject())
            readDevice(entry.toObject());
    }
    return 0;
}
