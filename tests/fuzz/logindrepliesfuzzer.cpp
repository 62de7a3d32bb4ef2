// logind's replies as the system events read them at start, from the
// stand-in service (see dbusstandin.h for how the input becomes replies): the
// sleep inhibitor, then the three ways to the session asked at once (the
// agent's process, its caller ("auto"), the user's display session), and that
// session's state. Each reply is read by its signature: a reply of another
// shape names no session, the first way that names one gives the session,
// and its state is asked for only at the path that way named. The session's
// properties tell the lock hint and activity only as booleans.
#include "dbusstandin.h"
#include "fuzzsupport.h"

#include "Platform/fake/fakeworkspace.h"
#include "Platform/fake/virtualtime.h"
#include "Platform/linux/logindreplies.h"
#include "Platform/linux/logindsystemevents.h"

using namespace Platform;

namespace {
// The member and path of the call the events made in the `index`th place,
// once it was answered.
bool asked(const Fuzz::DBusStandIn &service, qsizetype index, QLatin1StringView member, const QString &path)
{
    Fuzz::spinUntil([&] { return service.calls().size() > index; });
    const QDBusMessage &call = service.calls().at(index);
    return call.member() == member && call.path() == path;
}

void checkSessionState(const QDBusMessage &reply)
{
    const LogindReplies::SessionState state = LogindReplies::sessionStateOf(reply);
    const auto properties = Fuzz::firstValue<QVariantMap>(reply, true);
    const auto isBoolean = [&](const char *name) {
        return properties && properties->value(QLatin1StringView(name)).metaType() == QMetaType::fromType<bool>();
    };
    FUZZ_CHECK(state.lockedHint.has_value() == isBoolean("LockedHint"));
    FUZZ_CHECK(state.active.has_value() == isBoolean("Active"));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::DBusStandIn &service = Fuzz::DBusStandIn::instance();
    static FakeWorkspace workspace;
    static VirtualTime time;
    static const QDBusConnection noSessionBus(QStringLiteral("none"));
    // One serves the whole run, started afresh for each input as the agent
    // restarts it after a stop: making one (its clock watch, its screen-saver
    // watch) costs more than the replies it reads.
    static LogindSystemEvents events(workspace, time, service.client(), noSessionBus, [](qint64) { return false; });
    service.answerWith(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    events.start();
    const QString manager = QStringLiteral("/org/freedesktop/login1");
    FUZZ_CHECK(asked(service, 0, QLatin1StringView("Inhibit"), manager));
    FUZZ_CHECK(asked(service, 1, QLatin1StringView("GetSessionByPID"), manager));
    FUZZ_CHECK(asked(service, 2, QLatin1StringView("GetSession"), manager));
    FUZZ_CHECK(asked(service, 3, QLatin1StringView("Get"), QStringLiteral("/org/freedesktop/login1/user/self")));
    qsizetype next = 4;
    QString session = LogindReplies::sessionPath(service.answers().at(1));
    if (session.isEmpty())
        session = LogindReplies::sessionPath(service.answers().at(2));
    if (session.isEmpty())
        session = LogindReplies::displaySession(service.answers().at(3));
    if (!session.isEmpty()) {
        FUZZ_CHECK(asked(service, next, QLatin1StringView("GetAll"), session));
        checkSessionState(service.answers().at(next++));
    }
    // Whatever the events make of the last reply, no call follows it.
    Fuzz::spinUntil([&] { return Fuzz::settled(events); });
    QCoreApplication::processEvents();
    FUZZ_CHECK(service.calls().size() == next);
    events.stop();
    return 0;
}
