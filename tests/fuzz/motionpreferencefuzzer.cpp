// The desktop portal's answers to the three settings the motion preference
// reads at start, from the stand-in service (see dbusstandin.h for how the
// input becomes replies): GNOME's animation switch, the portal's reduced-motion
// preference and Plasma's animation speed, asked together. A setting asks
// for less motion only with a value of its own kind, however many variants
// wrap it: the switch a boolean false, the preference the number 1, the speed
// 0 as a number or as text.
#include "dbusstandin.h"
#include "fuzzsupport.h"

#include "Platform/linux/portalmotionpreference.h"

#include <QDBusVariant>

#include <algorithm>

using Platform::PortalMotionPreference;

namespace {
QVariant unwrapped(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

bool asksForLessMotion(qsizetype setting, const QDBusMessage &answer)
{
    const auto wrapped = Fuzz::firstValue<QDBusVariant>(answer, false);
    if (!wrapped)
        return false;
    const QVariant value = unwrapped(wrapped->variant());
    switch (setting) {
    case 0:
        return value.metaType() == QMetaType::fromType<bool>() && !value.toBool();
    case 1:
        return value.metaType() == QMetaType::fromType<uint>() && value.toUInt() == 1;
    default: {
        if (value.metaType() != QMetaType::fromType<QString>() && value.metaType() != QMetaType::fromType<double>())
            return false;
        bool number = false;
        return value.toDouble(&number) == 0 && number;
    }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::DBusStandIn &service = Fuzz::DBusStandIn::instance();
    static const bool desktopDecides = qunsetenv(PortalMotionPreference::overrideVariable);
    FUZZ_CHECK(desktopDecides);
    service.answerWith(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    PortalMotionPreference preference(service.client());
    Fuzz::spinUntil([&] { return service.calls().size() == 3 && Fuzz::settled(preference); });

    const QStringList keys{QStringLiteral("enable-animations"), QStringLiteral("reduced-motion"),
                           QStringLiteral("AnimationDurationFactor")};
    // The three reads go out together, so the stand-in may take them in any
    // order: each setting is found by its key.
    FUZZ_CHECK(service.calls().size() == keys.size());
    bool asks = false;
    for (qsizetype setting = 0; setting < keys.size(); ++setting) {
        const auto asked
            = std::find_if(service.calls().cbegin(), service.calls().cend(), [&](const QDBusMessage &call) {
                  return call.member() == u"Read" && call.arguments().value(1).toString() == keys.at(setting);
              });
        FUZZ_CHECK(asked != service.calls().cend());
        asks = asks || asksForLessMotion(setting, service.answers().at(asked - service.calls().cbegin()));
    }
    FUZZ_CHECK(preference.reduceMotion() == asks);
    return 0;
}
