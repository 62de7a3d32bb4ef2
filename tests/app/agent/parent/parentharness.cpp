/*
 * Builds a parent console on fakes and brings it from one resting point to the next. The
 * constructor scripts default replies, make() creates the controller, signIn() logs it in and the
 * destructor stops it. Tests advance the fake time themselves, while the waiting methods turn the
 * event loop until the requests are dealt with.
 */
#include "parentharness.h"

#include "Parent/parentsession.h"
#include "base/settingskeys.h"
#include "support/eventloop.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Turns a thrown APIError into a value and success into an empty optional; other exceptions pass
// through. Taking the task by value lets the coroutine frame own it while suspended.
QCoro::Task<std::optional<APIError>> caughtVoid(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const APIError &error) {
        co_return std::optional<APIError>(error);
    }
    co_return std::optional<APIError>();
}

} // namespace

ParentHarness::ParentHarness()
{
    service.reply("GET", QStringLiteral("api/v1/devices"), 200, jsonObject(R"({"devices":[]})"));
    service.reply("GET", QStringLiteral("api/v1/commands/history"), 200, jsonObject(R"({"commands":[]})"));
    service.reply("GET", QStringLiteral("api/v1/family/extra-time"), 200, jsonObject(R"({"requests":[]})"));
    service.reply("POST", QStringLiteral("api/v1/auth/logout"), 200);
    settings.setString(SettingsKeys::deviceId, thisComputer);
}

// The order matters: work still running after stop() has to finish before the controller it
// belongs to is freed.
ParentHarness::~ParentHarness()
{
    if (controller) {
        controller->stop();
        settle();
        controller.reset();
    }
}

ParentController &ParentHarness::make()
{
    // The keychain is read first, as at start-up.
    QCoro::waitFor(keychain->load(ParentSession::keychainAccounts(), Platform::SecureStore::Prompt::never));
    // The one time object fills two slots, so a test steers both through it. The counter goes up
    // before use, so the first id ends in 000000000001.
    controller = std::make_unique<ParentController>(ParentCollaborators{
        settings, *keychain, time, time, notifier, deviceInfo, service.baseUrl(), [this] {
            return QUuid::fromString(
                QStringLiteral("00000000-0000-0000-0000-%1").arg(++uuids, 12, 10, QLatin1Char('0')));
        }});
    return *controller;
}

ParentController &ParentHarness::makeSignedIn(bool withLink)
{
    make();
    signIn(withLink);
    return *controller;
}

// Needs make() first. The counts waited for below run from the harness's start, so a second
// sign-in would find them already met.
void ParentHarness::signIn(bool withLink)
{
    // Without a family id the console has no address for its link.
    const std::optional<QString> family = withLink ? std::optional(QStringLiteral("fam_1")) : std::nullopt;
    QJsonObject familyReply{{QStringLiteral("familyName"), QStringLiteral("Nguyen")}};
    if (family)
        familyReply.insert(QStringLiteral("familyId"), *family);
    service.reply("GET", QStringLiteral("api/v1/family"), 200, QJsonObject{{QStringLiteral("family"), familyReply}});
    service.reply("POST", QStringLiteral("api/v1/auth/login"), 200,
                  sessionReply(QStringLiteral("a1"), QStringLiteral("r1"), family));
    run(controller->loginWithEmail(QStringLiteral("mom@example.com"), QStringLiteral("pw")));
    waitForCount("GET", QStringLiteral("api/v1/family/extra-time"), 1);
    if (withLink) {
        // The link coming up reloads once more, and so does its greeting, a
        // moment later.
        waitUntil([this] { return controller->connection() == RealtimeClient::Status::connected; }, "link up");
        waitForCount("GET", QStringLiteral("api/v1/family/extra-time"), 2);
        // The reload timer must be set before time is advanced, or it would count from the later
        // moment and not fire. With nothing scheduled, 1e9 keeps the wait going.
        waitUntil([this] { return time.nextDue().value_or(1e9) <= ParentController::realtimeReloadDelay; },
                  "greeting seen");
        time.advance(ParentController::realtimeReloadDelay);
        waitForCount("GET", QStringLiteral("api/v1/family/extra-time"), 3);
    } else
        settle();
}

std::optional<APIError> ParentHarness::attempt(QCoro::Task<> &&task)
{
    return QCoro::waitFor(caughtVoid(std::move(task)));
}

void ParentHarness::waitForCount(const QByteArray &method, const QString &path, int count)
{
    waitUntil([&] { return service.count(method, path) >= count; }, qPrintable(path));
    // The count speaks for requests, not for replies handled, so the console still needs time to
    // finish.
    settle();
}

void ParentHarness::waitUntil(const std::function<bool()> &condition, const char *what)
{
    if (!QTest::qWaitFor(condition, waitMs))
        ADD_FAILURE() << "timed out waiting for " << what;
}

void ParentHarness::settle()
{
    // Requests whose replies the service holds back cannot finish and count as rest: 2 in flight
    // with 2 held is settled, 3 with 2 is not.
    const bool atRest
        = settleUntil([this] { return !controller || controller->requestsInFlight() <= service.heldCount(); }, waitMs);
    if (!atRest)
        ADD_FAILURE() << "the console did not come to rest";
}

// Settling after each step lets the link's traffic be handled before more time passes; 12 seconds
// run as 5, 5 and 2.
void ParentHarness::advanceWithLink(double seconds)
{
    constexpr double step = 5;
    for (double done = 0; done < seconds; done += step) {
        time.advance(std::min(step, seconds - done));
        settle();
    }
}

QJsonObject ParentHarness::sessionReply(const QString &access, const QString &refresh,
                                        const std::optional<QString> &familyId)
{
    QJsonObject user{{QStringLiteral("displayName"), QStringLiteral("Mom")}};
    if (familyId)
        user.insert(QStringLiteral("familyId"), *familyId);
    return {{QStringLiteral("tokens"),
             QJsonObject{{QStringLiteral("accessToken"), access}, {QStringLiteral("refreshToken"), refresh}}},
            {QStringLiteral("user"), user}};
}

int ParentHarness::countWithToken(const QString &path, const QString &token) const
{
    int count = 0;
    for (const RecordedRequest &request : service.requests(path)) {
        if (request.header("Authorization") == "Bearer " + token.toUtf8())
            ++count;
    }
    return count;
}

// Text that does not parse, or is no object, gives an empty object without an error.
QJsonObject jsonObject(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The token is captured by value because the handler outlives this call.
void acceptOnly(FakeFamilyService &service, const QByteArray &token)
{
    service.on("GET", QStringLiteral("api/v1/auth/pin/status"), [token](const RecordedRequest &request) {
        return request.header("Authorization") == "Bearer " + token
            ? FakeReply::json(200, jsonObject(R"({"hasPin":true})"))
            : FakeReply::error(401, QStringLiteral("UNAUTHENTICATED"), QStringLiteral("expired"));
    });
}
