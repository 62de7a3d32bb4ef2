// logind's replies as the system events read them at start, from the
// stand-in service (see dbusstandin.h for how the input becomes replies): the
// sleep inhibitor and the three ways to the session, asked at once (the
// agent's process, its caller ("auto"), the user's display session; the
// stand-in may take calls sent at once in another order), and that session's
// state. Each reply is read by its signature: a reply of another
// shape names no session, the first way that names one gives the session,
// and its state is asked for only at the path that way named. The session's
// properties tell the lock hint and activity only as booleans.
#include "dbusstandin.h"
#include "fuzzsupport.h"

#include "Platform/fake/fakeworkspace.h"
#include "Platform/fake/virtualtime.h"
#include "Platform/linux/logindreplies.h"
#include "Platform/linux/logindsystemevents.h"

#include <optional>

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

// The answer to the one call of the first `count` that has this member and
// path; nothing when not exactly one has.
std::optional<QDBusMessage> answerTo(const Fuzz::DBusStandIn &service, qsizetype count, QLatin1StringView member,
                                     const QString &path)
{
    Fuzz::spinUntil([&] { return service.calls().size() >= count; });
    std::optional<QDBusMessage> answer;
    for (qsizetype index = 0; index < count; ++index) {
        const QDBusMessage &call = service.calls().at(index);
        if (call.member() != member || call.path() != path)
            continue;
        if (answer)
            return std::nullopt;
        answer = service.answers().at(index);
    }
    return answer;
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
    qsizetype next = 4;
    const auto first = [&](const char *member, const QString &path) {
        const std::optional<QDBusMessage> answer = answerTo(service, next, QLatin1StringView(member), path);
        FUZZ_CHECK(answer.has_value());
        return *answer;
    };
    first("Inhibit", manager);
    const QDBusMessage byPid = first("GetSessionByPID", manager);
    const QDBusMessage automatic = first("GetSession", manager);
    const QDBusMessage display = first("Get", QStringLiteral("/org/freedesktop/login1/user/self"));
    QString session = LogindReplies::sessionPath(byPid);
    if (session.isEmpty())
        session = LogindReplies::sessionPath(automatic);
    if (session.isEmpty())
        session = LogindReplies::displaySession(display);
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
