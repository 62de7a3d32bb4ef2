// The parent console's records as it loads them from the family service: the
// input is the service's reply to each of the console's lists and questions
// in turn (devices, command history, extra-time requests, signed-in sessions,
// a device's policy and apps, the PIN status and a PIN check), answered by
// the fake family service on loopback to a signed-in console.
#include "fuzzsupport.h"

#include "Parent/parentcontroller.h"
#include "Parent/parentsession.h"

#include "Platform/fake/fakedeviceinfo.h"
#include "Platform/fake/fakenotifier.h"
#include "Platform/fake/fakesecurestore.h"
#include "Platform/fake/fakesettings.h"
#include "Platform/fake/virtualtime.h"
#include "base/settingskeys.h"
#include "rules/schedulerule.h"
#include "support/fakefamilyservice.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QJsonArray>

#include <algorithm>
#include <utility>

namespace {

const QString thisComputer = QStringLiteral("dev_mac_me");
const QString deviceId = QStringLiteral("dev_mac_kid");

// A signed-in console for the whole run; never destroyed, as calls may still
// be on their way when the run ends.
struct Console
{
    Console()
    {
        service.reply("POST", QStringLiteral("api/v1/auth/login"), 200,
                      QJsonObject{{QStringLiteral("tokens"),
                                   QJsonObject{{QStringLiteral("accessToken"), QStringLiteral("a1")},
                                               {QStringLiteral("refreshToken"), QStringLiteral("r1")}}}});
        service.reply("GET", QStringLiteral("api/v1/family"), 200,
                      QJsonObject{{QStringLiteral("family"),
                                   QJsonObject{{QStringLiteral("familyName"), QStringLiteral("Nguyen")}}}});
        settings.setString(SettingsKeys::deviceId, thisComputer);
        QCoro::waitFor(secureStore.load(ParentSession::keychainAccounts(), Platform::SecureStore::Prompt::never));
        QCoro::waitFor(controller.loginWithEmail(QStringLiteral("me@example.invalid"), QStringLiteral("pw")));
        // The loads that follow a sign-in end before the first input.
        while (service.count("GET", QStringLiteral("api/v1/family/extra-time")) < 1)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        for (int round = 0; round < 20; ++round)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    FakeFamilyService service;
    Platform::VirtualTime time;
    Platform::FakeSettings settings;
    Platform::FakeSecureStore secureStore;
    Platform::FakeNotifier notifier;
    Platform::FakeDeviceInfo deviceInfo;
    ParentController controller{
        ParentCollaborators{settings, secureStore, time, time, notifier, deviceInfo, service.baseUrl(), {}}};
};

Console &console()
{
    Fuzz::initApplication();
    static Console *const made = new Console;
    return *made;
}

// A task's result, or that it failed.
template <typename T>
std::optional<T> outcome(QCoro::Task<T> &&task)
{
    return QCoro::waitFor([](QCoro::Task<T> running) -> QCoro::Task<std::optional<T>> {
        try {
            co_return std::optional<T>(co_await std::move(running));
        } catch (const APIError &) {
            co_return std::nullopt;
        }
    }(std::move(task)));
}

// The objects of the reply's list under `key`; nothing when it holds anything
// else.
std::optional<QList<QJsonObject>> objects(const QJsonObject &reply, const QString &key)
{
    QList<QJsonObject> list;
    const QJsonArray elements = reply.value(key).toArray();
    for (const QJsonValue &element : elements) {
        if (!element.isObject())
            return std::nullopt;
        list.append(element.toObject());
    }
    return list;
}

// How many entries of the list carry their identity as text; none when the
// list holds anything but objects.
qsizetype identified(const QJsonObject &reply, const QString &list, const QStringList &keys)
{
    const auto entries = objects(reply, list);
    return entries ? std::count_if(entries->cbegin(), entries->cend(),
                                   [&keys](const QJsonObject &entry) {
                                       return std::any_of(keys.cbegin(), keys.cend(), [&entry](const QString &key) {
                                           return entry.value(key).isString();
                                       });
                                   })
                   : 0;
}

void checkLists(Console &console, const QJsonObject &reply)
{
    ParentController &controller = console.controller;
    QCoro::waitFor(controller.loadDevices());
    FUZZ_CHECK(controller.devices().size()
               == identified(reply, QStringLiteral("devices"), {QStringLiteral("device_id")}));
    // This computer comes first.
    for (qsizetype i = 1; i < controller.devices().size(); ++i)
        FUZZ_CHECK(controller.devices()[i].id != thisComputer || controller.devices()[i - 1].id == thisComputer);

    QCoro::waitFor(controller.loadHistory());
    FUZZ_CHECK(controller.history().size()
               == identified(reply, QStringLiteral("commands"), {QStringLiteral("command_id")}));

    QCoro::waitFor(controller.loadRequests());
    FUZZ_CHECK(
        controller.requests().size()
        == identified(reply, QStringLiteral("requests"), {QStringLiteral("requestId"), QStringLiteral("request_id")}));
    // A new request is announced once; the same list again announces none.
    const qsizetype announced = console.notifier.posted().size();
    QCoro::waitFor(controller.loadRequests());
    FUZZ_CHECK(console.notifier.posted().size() == announced);
}

void checkAnswers(Console &console, const QJsonObject &reply)
{
    ParentController &controller = console.controller;
    const auto sessions = outcome(controller.loadSessions());
    FUZZ_CHECK(sessions);
    qsizetype listed = 0;
    const QJsonArray entries = reply.value(QStringLiteral("sessions")).toArray();
    for (const QJsonValue &entry : entries)
        listed += entry.toObject().value(QStringLiteral("sessionId")).isString() ? 1 : 0;
    FUZZ_CHECK(sessions->size() == listed);

    const auto policy = outcome(controller.loadPolicy(deviceId));
    FUZZ_CHECK(policy);
    FUZZ_CHECK(policy->raw == reply.value(QStringLiteral("policy")).toObject());
    for (const ScheduleRule &rule : policy->rules)
        FUZZ_CHECK(ScheduleRule::fromStored(rule.toJson()) == rule);

    FUZZ_CHECK(outcome(controller.loadApps(deviceId)));

    // A PIN answer is the reply's flag; without one the reply is unreadable.
    for (const auto &[key, answer] :
         {std::pair{QStringLiteral("hasPin"), outcome(controller.fetchUserPinStatus())},
          std::pair{QStringLiteral("ok"), outcome(controller.verifyUserPin(QStringLiteral("1234")))}}) {
        const QJsonValue flag = reply.value(key);
        FUZZ_CHECK(answer.has_value() == flag.isBool());
        if (answer)
            FUZZ_CHECK(*answer == flag.toBool());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    const auto reply = Fuzz::object(input);
    if (!reply)
        return 0;
    Console &parent = console();
    FUZZ_CHECK(parent.controller.signedIn());
    const FakeReply answer = FakeReply::raw(200, QByteArray(input), "application/json");
    for (const auto &[method, path] : {std::pair<QByteArray, QString>{"GET", QStringLiteral("api/v1/devices")},
                                       {"GET", QStringLiteral("api/v1/commands/history")},
                                       {"GET", QStringLiteral("api/v1/family/extra-time")},
                                       {"GET", QStringLiteral("api/v1/auth/sessions")},
                                       {"GET", QStringLiteral("api/v1/policies")},
                                       {"GET", QStringLiteral("api/v1/devices/") + deviceId + QStringLiteral("/apps")},
                                       {"GET", QStringLiteral("api/v1/auth/pin/status")},
                                       {"POST", QStringLiteral("api/v1/auth/pin/verify")}})
        parent.service.reply(method, path, answer);
    checkLists(parent, *reply);
    checkAnswers(parent, *reply);
    return 0;
}
