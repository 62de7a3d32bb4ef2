// The notification server's replies as the notifier reads them: its
// capabilities and the ids of the notifications it shows, from the stand-in
// service (see dbusstandin.h for how the input becomes replies). The body is
// escaped only for a server that said it reads markup; an id the server gave
// is what the next notification of the same identifier replaces.
#include "dbusstandin.h"
#include "fuzzsupport.h"

#include "Platform/linux/dbusnotifier.h"

namespace {

const QString body = QStringLiteral("<b>5 & 6</b>");

// Posts one notification; the call that shows it.
const QDBusMessage &post(Fuzz::DBusStandIn &service, Platform::DBusNotifier &notifier)
{
    notifier.post(QStringLiteral("usage"), QStringLiteral("Title"), body);
    Fuzz::spinUntil([&] { return Fuzz::settled(notifier) && service.calls().constLast().member() == u"Notify"; });
    const QDBusMessage &call = service.calls().constLast();
    FUZZ_CHECK(call.arguments().size() == 8);
    return call;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::DBusStandIn &service = Fuzz::DBusStandIn::instance();
    service.answerWith(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    Platform::DBusNotifier notifier(service.client());
    const QDBusMessage &shown = post(service, notifier);
    FUZZ_CHECK(service.calls().size() == 2 && service.calls().constFirst().member() == u"GetCapabilities");
    FUZZ_CHECK(shown.arguments().at(1).toUInt() == 0);

    const QString markup = QStringLiteral("body-markup");
    const QDBusMessage &capabilities = service.answers().constFirst();
    const bool said = Fuzz::firstValue<QStringList>(capabilities, true).value_or(QStringList()).contains(markup);
    const bool maySay = Fuzz::firstValue<QStringList>(capabilities, false).value_or(QStringList()).contains(markup);
    const QString sent = shown.arguments().at(4).toString();
    FUZZ_CHECK(sent == body || sent == body.toHtmlEscaped());
    FUZZ_CHECK(sent == body || maySay);
    FUZZ_CHECK(sent != body || !said);

    // A server that gave an id for it is asked to replace it.
    const auto given = Fuzz::firstValue<uint>(service.answers().constLast(), false);
    if (!given)
        return 0;
    const uint replaced = post(service, notifier).arguments().at(1).toUInt();
    FUZZ_CHECK(replaced == *given || (replaced == 0 && !Fuzz::firstValue<uint>(service.answers()[1], true)));
    return 0;
}
