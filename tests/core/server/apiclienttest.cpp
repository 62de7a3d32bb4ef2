/*
 * Drives the HTTP client against a fake service and checks both directions: the headers, query,
 * body and path that the service recorded, and the object or APIError that the client made of the
 * reply. A test registers a reply for a method and path, makes the call, then looks at the outcome
 * and the last recorded request. Errors are thrown by the client's coroutine and turned into
 * values here, so success and failure compare the same way. Error messages come from the
 * translated texts, so the language guard has to be in force during each fixture test.
 */
#include "server/apiclient.h"
#include "server/appinfo.h"

#include "support/fakefamilyservice.h"
#include "support/scopedguards.h"
#include "texts/desktoplang.h"
#include "texts/mactext.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <variant>

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the global namespace
// beside APIError. Inside the unnamed namespace below it wouldn't be found, and a failed
// comparison would lose this readable form.
void PrintTo(const APIError &error, std::ostream *out)
{
    *out << "APIError{" << error.status << ", " << (error.code ? error.code->toStdString() : "(none)") << ", "
         << error.message.toStdString() << "}";
}

namespace {

using Outcome = std::variant<QJsonObject, APIError>;
using Auth = APIClient::Auth;

// QCoro::waitFor never returns when the awaited task throws, so the error is
// caught inside.
QCoro::Task<Outcome> outcomeOf(QCoro::Task<QJsonObject> request)
{
    try {
        // The task is a by-value parameter, so it lives in this coroutine's frame for as long as
        // the wait lasts.
        co_return co_await std::move(request);
    } catch (const APIError &error) {
        co_return error;
    }
}

class APIClientTest : public ::testing::Test
{
protected:
    // Changes the guard in place, so it affects the calls made after it. A choice of nullopt means
    // that nothing is stored and the preferred languages decide.
    void useLanguage(const std::optional<QString> &choice, const QStringList &preferred = {})
    {
        language.stored = choice;
        language.preferred = preferred;
    }

    // Blocks the test in an event loop until the request has finished or failed, so the recorded
    // request can be read right after it returns. A body of nullopt means no body, which differs
    // from an empty object.
    Outcome call(const QString &method, const QString &path, const QueryItems &query = {},
                 const std::optional<QJsonObject> &body = std::nullopt, const Auth &auth = Auth::none(),
                 const APIClient::Headers &extraHeaders = {})
    {
        return QCoro::waitFor(outcomeOf(client.request(method, path, query, body, auth, extraHeaders)));
    }

    // With nothing recorded this gives a blank request, so an expectation fails normally instead
    // of last() being called on an empty list.
    RecordedRequest lastRequest() const
    {
        const QList<RecordedRequest> all = service.requests();
        return all.isEmpty() ? RecordedRequest{} : all.last();
    }

    // The error expected when the reply holds no usable message: the client's own text with the
    // status filled in. The text is looked up at the time of the call, so it matches only under
    // the same language as the request.
    static APIError serverStatus(int status, std::optional<QString> code = std::nullopt)
    {
        return {status, std::move(code),
                MacText::t(QStringLiteral("err.server_status"), {{QStringLiteral("a"), QString::number(status)}})};
    }

    // Declaration order matters: the language is set before anything else exists, and the service
    // must be up before the client asks for its address. Destruction runs in reverse, so the
    // client goes first.
    ScopedLangEnvironment language{QStringLiteral("en")};
    FakeFamilyService service;
    APIClient client{service.baseUrl()};
};

} // namespace

TEST_F(APIClientTest, HeadersOfEachAuthorizationKind)
{
    service.reply("POST", "api/v1/devices/heartbeat", 200);
    // The device kind joins id and secret with a colon, and the none kind leaves the header out
    // entirely rather than sending it empty.
    const std::pair<Auth, std::optional<QByteArray>> cases[] = {
        {Auth::bearer("tok.en"), "Bearer tok.en"},
        {Auth::device("dev_mac_1", "s3cret"), "Device dev_mac_1:s3cret"},
        {Auth::none(), std::nullopt},
    };
    for (const auto &[auth, expected] : cases) {
        call("POST", "api/v1/devices/heartbeat", {}, std::nullopt, auth);
        const RecordedRequest request = lastRequest();
        EXPECT_EQ(request.header("Authorization"), expected);
        EXPECT_EQ(request.header("User-Agent"), "Carmadel-macOS/" + AppInfo::version().toUtf8());
        EXPECT_EQ(request.header("Accept-Language"), "en");
        EXPECT_EQ(request.header("Accept"), std::nullopt);
        // No body was passed, so no content type may be announced.
        EXPECT_EQ(request.header("Content-Type"), std::nullopt);
    }
}

TEST_F(APIClientTest, BodyIsCompactJsonAndExtraHeadersComeLast)
{
    service.reply("POST", "api/v1/devices/self-unpair", 200);
    call("POST", "api/v1/devices/self-unpair", {}, QJsonObject{{"reason", "x y"}, {"n", 2}}, Auth::device("d", "s"),
         {{"X-Parent-Authorization", "Bearer parent"}});
    RecordedRequest request = lastRequest();
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // QJsonObject keeps its keys sorted, so "n" comes before "reason" although it was inserted
    // second.
    EXPECT_EQ(request.body, R"({"n":2,"reason":"x y"})");
    EXPECT_EQ(request.header("X-Parent-Authorization"), "Bearer parent");
    EXPECT_EQ(request.header("Authorization"), "Device d:s");

    // An extra header of the same name replaces the one made from the authorization: "Device d:s"
    // gives way to "Bearer other". The empty object is still sent, as two braces.
    call("POST", "api/v1/devices/self-unpair", {}, QJsonObject{}, Auth::device("d", "s"),
         {{"Authorization", "Bearer other"}});
    request = lastRequest();
    EXPECT_EQ(request.header("Authorization"), "Bearer other");
    EXPECT_EQ(request.body, "{}");
}

TEST_F(APIClientTest, AcceptLanguageFollowsTheChoiceOnEveryCall)
{
    service.reply("GET", "api/v1/devices/sync", 200);
    const struct
    {
        std::optional<QString> choice;
        QStringList preferred;
        QByteArray expected;
    } cases[] = {
        {QStringLiteral("zh"), {}, "zh-Hans"},
        {QStringLiteral("pt-BR"), {}, "pt-BR"},
        {QStringLiteral("system"), {QStringLiteral("fr-CA")}, "fr"},
        {std::nullopt, {QStringLiteral("zh-TW")}, "zh-Hant"},
        {std::nullopt, {QStringLiteral("xx")}, "en"},
    };
    // One client serves all rows, so a header worked out once at construction would fail from the
    // second row on.
    for (const auto &c : cases) {
        useLanguage(c.choice, c.preferred);
        call("GET", "api/v1/devices/sync");
        EXPECT_EQ(lastRequest().header("Accept-Language"), c.expected);
    }
}

TEST_F(APIClientTest, SuccessGivesTheReplyObjectOrAnEmptyOne)
{
    // Any status from this range of rows is a success whatever its body: an array, a bare string,
    // no body or plain text gives an empty object, not an error.
    const std::pair<FakeReply, QJsonObject> cases[] = {
        {FakeReply::json(200, QJsonObject{{"ok", true}, {"n", 3}}), QJsonObject{{"ok", true}, {"n", 3}}},
        {FakeReply::json(201, QJsonArray{1, 2}), QJsonObject{}},
        {FakeReply::json(200, QStringLiteral("text")), QJsonObject{}},
        {FakeReply::raw(204, {}), QJsonObject{}},
        {FakeReply::raw(299, "not json", "text/plain"), QJsonObject{}},
    };
    for (const auto &[reply, expected] : cases) {
        // Registering the same method and path again replaces the earlier reply, which lets one
        // loop run all the rows.
        service.reply("GET", "api/v1/devices/policy", reply);
        EXPECT_EQ(call("GET", "api/v1/devices/policy"), Outcome(expected)) << reply.status;
    }
}

TEST_F(APIClientTest, ErrorBodiesGiveStatusCodeAndMessage)
{
    // The message is the first text found in "error", then "message", then the client's own status
    // text. Fields that aren't strings are passed over: in the 500 row code 7 becomes no code,
    // error 5 is skipped and "Boom" is used. A 302 that names no target ends as an ordinary status
    // error.
    const std::pair<FakeReply, APIError> cases[] = {
        {FakeReply::raw(404, "<html>gone</html>", "text/html"), serverStatus(404)},
        {FakeReply::json(401, QJsonObject{{"code", "DEVICE_UNAUTHENTICATED"}, {"error", "Unknown device"}}),
         APIError{401, QStringLiteral("DEVICE_UNAUTHENTICATED"), QStringLiteral("Unknown device")}},
        {FakeReply::json(500, QJsonObject{{"code", 7}, {"error", 5}, {"message", "Boom"}}),
         APIError{500, std::nullopt, QStringLiteral("Boom")}},
        {FakeReply::json(400, QJsonObject{{"error", "first"}, {"message", "second"}}),
         APIError{400, std::nullopt, QStringLiteral("first")}},
        {FakeReply::json(403, QJsonObject{{"code", "PIN_LOCKED"}}), serverStatus(403, QStringLiteral("PIN_LOCKED"))},
        {FakeReply::json(503, QJsonArray{}), serverStatus(503)},
        {FakeReply::raw(302, {}), serverStatus(302)},
    };
    for (const auto &[reply, expected] : cases) {
        service.reply("POST", "api/v1/commands/ack", reply);
        EXPECT_EQ(call("POST", "api/v1/commands/ack", {}, QJsonObject{}), Outcome(expected)) << reply.status;
    }
}

TEST_F(APIClientTest, NoReplyIsOffline)
{
    service.reply("GET", "api/v1/devices/sync", FakeReply::dropConnection());
    EXPECT_EQ(call("GET", "api/v1/devices/sync"), Outcome(APIError::offline()));

    QTcpServer closed; // a port nothing listens on any more
    // Listening without a port number lets the system pick a free one. Closing the server then
    // leaves a port where a connection is refused, a different failure from the dropped connection
    // above.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    APIClient nowhere(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    // Goes through outcomeOf directly because call() is tied to the fixture's client.
    const Outcome outcome
        = QCoro::waitFor(outcomeOf(nowhere.request("GET", "api/v1/devices/sync", {}, std::nullopt, Auth::none(), {})));
    EXPECT_EQ(outcome, Outcome(APIError::offline()));
}

TEST_F(APIClientTest, ABuildWithThePlaceholderAddressSaysSoAndSendsNothing)
{
    APIClient placeholder{QUrl(QStringLiteral("https://family.carmadel.invalid/"))};
    const Outcome outcome = QCoro::waitFor(
        outcomeOf(placeholder.request("POST", "api/v1/devices/pair/request", {}, QJsonObject{}, Auth::none(), {})));
    // The assertion must stop the test on a mismatch, since the next step takes the APIError out
    // of the variant.
    ASSERT_EQ(outcome, Outcome(APIError::noService()));
    EXPECT_EQ(std::get<APIError>(outcome).errorDescription(), MacText::t(QStringLiteral("err.no_service")));
    EXPECT_EQ(placeholder.requestsInFlight(), 0);
}

TEST_F(APIClientTest, ARequestIsInFlightUntilItsReplyOrItsFailureArrives)
{
    constexpr int waitMs = 20'000;
    // A held reply keeps the request open until releaseHeld(), so the counter can be read in the
    // middle of a request.
    service.reply("GET", "api/v1/devices/sync", FakeReply::json(200, QJsonObject()).held());
    std::optional<Outcome> outcome;
    // The lambda takes everything as parameters and captures nothing, because the closure is gone
    // after this statement while its coroutine is still suspended. It writes through a reference,
    // so outcome has to outlive the request.
    [](QCoro::Task<Outcome> running, std::optional<Outcome> &into) -> QCoro::Task<> {
        into = co_await std::move(running);
    }(outcomeOf(client.request("GET", "api/v1/devices/sync", {}, std::nullopt, Auth::none(), {})), outcome);
    // Counted before any event has been processed: the task runs as far as its first suspension as
    // soon as it's called.
    EXPECT_EQ(client.requestsInFlight(), 1);
    // Waits until the service really holds the request; releasing earlier would find nothing to
    // release.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() == 1; }, waitMs));
    EXPECT_EQ(client.requestsInFlight(), 1);
    service.releaseHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, waitMs));
    EXPECT_EQ(client.requestsInFlight(), 0);

    // A failure has to bring the counter down just as a reply does.
    service.reply("GET", "api/v1/devices/sync", FakeReply::dropConnection());
    EXPECT_EQ(call("GET", "api/v1/devices/sync"), Outcome(APIError::offline()));
    EXPECT_EQ(client.requestsInFlight(), 0);
}

TEST_F(APIClientTest, QueryItemsAreEncodedInOrder)
{
    service.reply("GET", "api/v1/devices/pair/status", 200);
    call("GET", "api/v1/devices/pair/status", {{"code", "a b&c=d+e"}, {"deviceId", "dev_1"}});
    const RecordedRequest request = lastRequest();
    // Reserved characters inside a value are escaped, so "a b&c=d+e" stays one value. The plus
    // sign becomes %2B because form-style readers take a bare plus for a space.
    EXPECT_EQ(request.query.toString(QUrl::FullyEncoded), "code=a%20b%26c%3Dd%2Be&deviceId=dev_1");
    EXPECT_EQ(request.query.queryItemValue("code", QUrl::FullyDecoded), "a b&c=d+e");

    call("GET", "api/v1/devices/pair/status");
    EXPECT_TRUE(lastRequest().query.isEmpty());
}

TEST_F(APIClientTest, AnIdCannotChangeTheEndpoint)
{
    // The slashes in the id are escaped, so "a/../admin" remains a single segment and the ".."
    // inside it isn't a path step.
    service.reply("GET", "api/v1/devices/a%2F..%2Fadmin/apps", 200);
    call("GET", "api/v1/devices/" + APIClient::pathSegment("a/../admin") + "/apps");
    EXPECT_EQ(lastRequest().path, "/api/v1/devices/a%2F..%2Fadmin/apps");

    // The first three go through pathSegment, which can't turn a dot segment or an empty id into a
    // usable one. The last two are written straight into the path, so request() itself has to
    // refuse them, in the escaped spelling too.
    const QString refused[] = {
        "api/v1/devices/" + APIClient::pathSegment("..") + "/apps",
        "api/v1/devices/" + APIClient::pathSegment(".") + "/apps",
        "api/v1/devices/" + APIClient::pathSegment("") + "/apps",
        "api/v1/devices/%2E%2E/apps",
        "api/v1/devices/../apps",
    };
    // Taken before the loop and compared after it, to prove that no refused path reached the
    // service.
    const qsizetype sent = service.requests().size();
    for (const QString &path : refused) {
        const Outcome outcome = call("GET", path);
        ASSERT_TRUE(std::holds_alternative<APIError>(outcome)) << qPrintable(path);
        // Status 0 without a code sets this error apart from the offline one, which has status 0
        // and the code OFFLINE.
        EXPECT_EQ(std::get<APIError>(outcome).status, 0) << qPrintable(path);
        EXPECT_EQ(std::get<APIError>(outcome).code, std::nullopt) << qPrintable(path);
    }
    EXPECT_EQ(service.requests().size(), sent);
}

TEST_F(APIClientTest, RedirectsStayOnTheSameOrigin)
{
    // A second service running beside the fixture's own stands for another origin. It would answer
    // with success if the redirect were followed.
    FakeFamilyService elsewhere;
    elsewhere.reply("GET", "api/v1/devices/sync", 200, QJsonObject{{"stolen", true}});
    service.reply("GET", "api/v1/devices/sync",
                  FakeReply::redirect(302, elsewhere.baseUrl().resolved(QUrl("api/v1/devices/sync"))));
    // The redirect itself becomes the result, as a 302 status error, so neither the bearer token
    // nor the parent header leaves the first origin.
    EXPECT_EQ(call("GET", "api/v1/devices/sync", {}, std::nullopt, Auth::bearer("tok"),
                   {{"X-Parent-Authorization", "Bearer parent"}}),
              Outcome(serverStatus(302)));
    EXPECT_TRUE(elsewhere.requests().isEmpty());

    service.reply("GET", "api/v1/devices/policy", 200, QJsonObject{{"v", 2}});
    // Within one origin the redirect is followed, and the caller sees just the final object.
    service.reply("GET", "api/v1/devices/old-policy",
                  FakeReply::redirect(307, service.baseUrl().resolved(QUrl("api/v1/devices/policy"))));
    EXPECT_EQ(call("GET", "api/v1/devices/old-policy", {}, std::nullopt, Auth::bearer("tok")),
              Outcome(QJsonObject{{"v", 2}}));
    EXPECT_EQ(lastRequest().path, "/api/v1/devices/policy");
}

TEST(APIError, KnownCodesAreDescribedByTheirText)
{
    const std::pair<const char *, const char *> rows[] = {
        {"OFFLINE", "err.offline"},
        {"NO_SERVICE", "err.no_service"},
        {"PIN_INCORRECT", "gate.wrong_pin"},
        {"PIN_LOCKED", "gate.too_many"},
        {"PIN_NOT_SET", "gate.pin_not_set"},
        {"CHILD_DEVICE_LOCKED", "login.device_locked"},
        {"DEVICE_IN_OTHER_FAMILY", "device.other_family"},
        {"DEVICE_ALREADY_REGISTERED", "device.other_family"},
        {"THIS_DEVICE_NOT_MANAGED", "self.not_managed"},
        {"INVALID_PIN_FORMAT", "gate.pin_format"},
        {"REAUTH_LOCKED", "gate.too_many"},
    };
    // Comparing the sizes makes a code added to the table without a row here fail.
    EXPECT_EQ(APIError::codeKeys().size(), std::size(rows));
    for (const auto &[code, key] : rows) {
        EXPECT_EQ(APIError::codeKeys().value(code), key);
        const APIError error{403, QString::fromLatin1(code), QStringLiteral("server text")};
        // For a known code the translated text wins over "server text". Both sides are looked up
        // in the same language, so no guard is needed.
        EXPECT_EQ(error.errorDescription(), MacText::t(QString::fromLatin1(key))) << code;
    }
    // A code outside the table, or no code, leaves the server's message as it is.
    EXPECT_EQ((APIError{401, QStringLiteral("TOKEN_EXPIRED"), QStringLiteral("Expired")}).errorDescription(),
              "Expired");
    EXPECT_EQ((APIError{500, std::nullopt, QStringLiteral("Boom")}).errorDescription(), "Boom");
    EXPECT_EQ(APIError::offline(), (APIError{0, QStringLiteral("OFFLINE"), MacText::t(QStringLiteral("err.offline"))}));
}
