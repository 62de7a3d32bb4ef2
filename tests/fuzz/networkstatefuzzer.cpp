// NetworkManager's State property as the network monitor reads it at start,
// from the stand-in service (see dbusstandin.h for how the input becomes
// replies). The path is usable unless the state, a number in a variant, says
// it is not.
#include "dbusstandin.h"
#include "fuzzsupport.h"

#include "Platform/linux/networkmanagermonitor.h"

#include <QDBusVariant>

using Platform::NetworkManagerMonitor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::DBusStandIn &service = Fuzz::DBusStandIn::instance();
    service.answerWith(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    NetworkManagerMonitor monitor(service.client());
    Fuzz::spinUntil([&] { return !service.calls().isEmpty() && Fuzz::settled(monitor); });
    FUZZ_CHECK(service.calls().size() == 1);

    std::optional<uint> state;
    if (const auto value = Fuzz::firstValue<QDBusVariant>(service.answers().constFirst(), false)) {
        if (value->variant().metaType() == QMetaType::fromType<uint>())
            state = value->variant().toUInt();
    }
    FUZZ_CHECK(monitor.isUsable() == (!state || NetworkManagerMonitor::isUsableState(*state)));
    return 0;
}
