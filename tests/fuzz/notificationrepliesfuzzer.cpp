// The notification server's replies as the notifier reads them: its
// capabilities and the ids of the notifications it shows, from the stand-in
// service (see dbusstandin.h for how the input becomes replies). The body is
// escaped only for a server that said it reads markup, and asked again while
// it has not said; an id the server gave is what the next notification of the
// same identifier replaces.
#include "dbusstandin.h"
#include "fuzzsupport.h"

#include "Platform/linux/dbusnotifier.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::DBusStandIn &service = Fuzz::DBusStandIn::instance();
    service.answerWith(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QString body = QStringLiteral("<b>5 & 6</b>");
    Platform::DBusNotifier notifier(service.client());
    QList<qsizetype> notifies;
    for (int round = 0; round < 2; ++round) {
        notifier.post(QStringLiteral("usage"), QStringLiteral("Title"), body);
        Fuzz::spinUntil([&] { return Fuzz::settled(notifier) && service.calls().constLast().member() == u"Notify"; });
        notifies.append(service.calls().size() - 1);
    }

    const QString markup = QStringLiteral("body-markup");
    for (const qsizetype notify : notifies) {
        // The capabilities asked for last before it.
        qsizetype asked = notify - 1;
        while (asked >= 0 && service.calls()[asked].member() != u"GetCapabilities")
            --asked;
        FUZZ_CHECK(asked >= 0);
        const QDBusMessage &capabilities = service.answers()[asked];
        const bool said = Fuzz::firstValue<QStringList>(capabilities, true).value_or(QStringList()).contains(markup);
        const bool maySay = Fuzz::firstValue<QStringList>(capabilities, false).value_or(QStringList()).contains(markup);
        const QVariantList arguments = service.calls()[notify].arguments();
        FUZZ_CHECK(arguments.size() == 8);
        const QString sent = arguments[4].toString();
        FUZZ_CHECK(sent == body || sent == body.toHtmlEscaped());
        FUZZ_CHECK(sent == body || maySay);
        FUZZ_CHECK(sent != body || !said);
    }
    FUZZ_CHECK(service.calls()[notifies[0]].arguments()[1].toUInt() == 0);
    const uint replaced = service.calls()[notifies[1]].arguments()[1].toUInt();
    const QDBusMessage &shown = service.answers()[notifies[0]];
    FUZZ_CHECK(replaced == 0 || replaced == Fuzz::firstValue<uint>(shown, false));
    if (const auto given = Fuzz::firstValue<uint>(shown, true))
        FUZZ_CHECK(replaced == *given);
    return 0;
}
