/*
 * Checks the requests that the parent side builds and the replies it reads, without any network.
 * Builders return a ParentRequest of method, path, query and optional body; those that put an id
 * into the path return an optional one, empty when the id can't be used. Reply parsers likewise
 * give nothing when a required token is missing. The remaining cases cover the rules for user
 * input: what is trimmed, cut, defaulted or left out.
 */
#include "server/parentapi.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Returns an empty object for malformed text, so a mistake in an expected literal shows as a
// mismatch against {}.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

TEST(ParentApi, AccountRequestsTrimTheirTextsButNeverThePassword)
{
    // The e-mail loses blanks, tabs and line breaks on both ends. The password keeps its spaces,
    // since they may be part of it.
    const ParentRequest login
        = ParentApi::login(QStringLiteral(" \n a@b.c\t\n"), QStringLiteral("  pw  "), QStringLiteral("dev_1"));
    EXPECT_EQ(login,
              (ParentRequest{QStringLiteral("POST"),
                             QStringLiteral("api/v1/auth/login"),
                             {},
                             object(R"({"email":"a@b.c","password":"  pw  ","deviceId":"dev_1"})")}));
    const ParentRequest registration
        = ParentApi::registerAccount(QStringLiteral(" Nguyen "), QStringLiteral("Mom\n"), QStringLiteral(" a@b.c"),
                                     QStringLiteral(" pw"), QStringLiteral("dev_1"));
    EXPECT_EQ(registration.path, QStringLiteral("api/v1/auth/register"));
    EXPECT_EQ(*registration.body, object(R"({"familyName":"Nguyen","displayName":"Mom","email":"a@b.c",
                                             "password":" pw","deviceId":"dev_1"})"));
    EXPECT_EQ(*ParentApi::refresh(QStringLiteral("r1")).body, object(R"({"refreshToken":"r1"})"));
    // Logout has no body at all, unlike revokeOtherSessions further down, which carries an empty
    // object.
    EXPECT_FALSE(ParentApi::logout().body.has_value());
    EXPECT_EQ(ParentApi::history().query, (QueryItems{{QStringLiteral("limit"), QStringLiteral("50")}}));
}

TEST(ParentApi, SessionRepliesNeedBothTokensAndReadTheUserWhenPresent)
{
    EXPECT_EQ(SessionReply::fromJson(object(R"({"tokens":{"accessToken":"a","refreshToken":"r"}})")),
              (SessionReply{QStringLiteral("a"), QStringLiteral("r"), std::nullopt}));
    // A user field of the wrong type is read as empty and doesn't spoil the reply: displayName 7
    // gives an empty name while the tokens and the family id are kept.
    EXPECT_EQ(SessionReply::fromJson(object(R"({"tokens":{"accessToken":"a","refreshToken":"r"},
                                                "user":{"familyId":"f","displayName":7}})")),
              (SessionReply{QStringLiteral("a"), QStringLiteral("r"), SessionReply::User{QStringLiteral("f"), {}}}));
    // A number in place of a token counts as missing, and so does a "tokens" value that isn't an
    // object.
    for (const char *incomplete : {R"({"tokens":{"accessToken":"a"}})", R"({"tokens":"a"})",
                                   R"({"tokens":{"accessToken":"a","refreshToken":5}})", "{}"})
        EXPECT_FALSE(SessionReply::fromJson(object(incomplete))) << incomplete;

    // Unlike a session reply, a refresh reply needs just the access token. The nullopt tells the
    // caller that no new refresh token came with it.
    EXPECT_EQ(RefreshReply::fromJson(object(R"({"tokens":{"accessToken":"a"}})")),
              (RefreshReply{QStringLiteral("a"), std::nullopt}));
    EXPECT_EQ(RefreshReply::fromJson(object(R"({"tokens":{"accessToken":"a","refreshToken":"r2"}})")),
              (RefreshReply{QStringLiteral("a"), QStringLiteral("r2")}));
    // The token is looked for under "tokens" only, not at the top level.
    EXPECT_FALSE(RefreshReply::fromJson(object(R"({"accessToken":"a"})")));
}

TEST(ParentApi, CommandEnvelopeCarriesTheLocalResultOnlyForLocalRuns)
{
    // The values are matched by position, and the closing nullopt means that the command wasn't
    // run locally.
    CommandEnvelope envelope{QStringLiteral("cmd_1"),
                             QStringLiteral("fam"),
                             QStringLiteral("dev_me"),
                             QStringLiteral("dev_kid"),
                             QStringLiteral("LOCK_APP"),
                             object(R"({"x":1})"),
                             1'765'800'000,
                             QStringLiteral("nonce_1"),
                             std::nullopt};
    // The lifetime of 900 seconds and the empty signature aren't envelope inputs; toJson() adds
    // them. The whole object is compared, so a localResult key would fail here.
    const QJsonObject sent = object(R"({"commandId":"cmd_1","familyId":"fam","senderDeviceId":"dev_me",
        "targetDeviceId":"dev_kid","type":"LOCK_APP","payload":{"x":1},"timestamp":1765800000,
        "nonce":"nonce_1","ttlSeconds":900,"signature":""})");
    EXPECT_EQ(envelope.toJson(), sent);

    envelope.localResult = CommandEnvelope::LocalResult{QStringLiteral("APPLIED"), QStringLiteral("ok")};
    EXPECT_EQ(envelope.toJson().value(QStringLiteral("localResult")).toObject(),
              object(R"({"state":"APPLIED","enforcementDetails":"ok"})"));
    // A failed run repeats its details as failureReason, a field that the APPLIED result above
    // doesn't have.
    envelope.localResult = CommandEnvelope::LocalResult{QStringLiteral("FAILED"), QStringLiteral("no")};
    EXPECT_EQ(envelope.toJson().value(QStringLiteral("localResult")).toObject(),
              object(R"({"state":"FAILED","enforcementDetails":"no","failureReason":"no"})"));
}

TEST(ParentApi, IdsBecomeExactlyOnePathSegment)
{
    struct Case
    {
        QString id;
        std::optional<QString> path;
    };
    // Each id has to end up as one segment: slashes, question marks, hashes and percent signs are
    // escaped, so "../../auth/logout" can't climb to another endpoint. Escaping doesn't change
    // dots, and "." or ".." would still act as a path step, while an empty id would leave just the
    // collection's path. These three therefore give no request.
    const Case cases[] = {
        {QStringLiteral("dev_1"), QStringLiteral("api/v1/devices/dev_1")},
        {QStringLiteral("../../auth/logout"), QStringLiteral("api/v1/devices/..%2F..%2Fauth%2Flogout")},
        {QStringLiteral("a?b#c"), QStringLiteral("api/v1/devices/a%3Fb%23c")},
        {QStringLiteral("50%"), QStringLiteral("api/v1/devices/50%25")},
        {QString(), std::nullopt},
        {QStringLiteral("."), std::nullopt},
        {QStringLiteral(".."), std::nullopt},
    };
    for (const Case &c : cases) {
        const auto rename = ParentApi::renameDevice(c.id, QStringLiteral("n"));
        // The optional is unwrapped only when present, so a refused id compares as nullopt against
        // nullopt.
        EXPECT_EQ(rename ? std::optional(rename->path) : std::nullopt, c.path) << qPrintable(c.id);
        const auto removal = ParentApi::deleteDevice(c.id);
        EXPECT_EQ(removal ? std::optional(removal->path) : std::nullopt, c.path) << qPrintable(c.id);
        const auto apps = ParentApi::deviceApps(c.id);
        EXPECT_EQ(apps ? std::optional(apps->path) : std::nullopt,
                  c.path ? std::optional(*c.path + QStringLiteral("/apps")) : std::nullopt);
        // Sessions live under a different path, so only the acceptance of the id is compared.
        const auto session = ParentApi::revokeSession(c.id);
        EXPECT_EQ(session.has_value(), c.path.has_value());
    }
}

TEST(ParentApi, PairingCodesAndNames)
{
    struct Case
    {
        QString typed;
        QString code;
    };
    // Six digits, with blanks and hyphens dropped, get the "CM-" prefix. Other input is trimmed
    // and put in upper case without a prefix.
    const Case cases[] = {
        {QStringLiteral("123 456"), QStringLiteral("CM-123456")},
        {QStringLiteral(" 123-456 "), QStringLiteral("CM-123456")},
        {QStringLiteral(" abc12 "), QStringLiteral("ABC12")},
        // Only blanks are trimmed, never a line break.
        {QStringLiteral(" abc12\n"), QStringLiteral("ABC12\n")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParentApi::pairingCode(c.typed), c.code) << qPrintable(c.typed);

    // A name of blanks only is left out of the body, but one with visible text goes out as typed,
    // outer spaces included.
    EXPECT_EQ(*ParentApi::pairConfirm(QStringLiteral("CM-1"), QStringLiteral("   ")).body,
              object(R"({"pairingCode":"CM-1"})"));
    EXPECT_EQ(*ParentApi::pairConfirm(QStringLiteral("CM-1"), QStringLiteral(" Bo ")).body,
              object(R"({"pairingCode":"CM-1","deviceName":" Bo "})"));
}

TEST(ParentApi, DeviceNamesAreCutAtWholeCharacters)
{
    // Three emoji tied together by two joiners: 8 UTF-16 units that a reader sees as one
    // character.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character
    const QString name = QString(59, u'a') + family + QStringLiteral("bc");
    // The limit counts visible characters: 59 letters and the family make 60, although that is 67
    // UTF-16 units. Cutting at 60 units would split the family in its first joiner sequence.
    EXPECT_EQ(ParentApi::firstCharacters(name, 60), QString(59, u'a') + family);
    EXPECT_EQ(ParentApi::firstCharacters(QString(70, u'x'), 60), QString(60, u'x'));
    EXPECT_EQ(ParentApi::firstCharacters(QStringLiteral("short"), 60), QStringLiteral("short"));
}

TEST(ParentApi, PolicyUpdateCarriesTheBaseSettingsUnchanged)
{
    const QList<ScheduleRule> rules{{QStringLiteral("r1"),
                                     QStringLiteral("Night"),
                                     QStringLiteral("21:00"),
                                     QStringLiteral("07:00"),
                                     {1, 2},
                                     true}};
    // With an empty base the mode falls back to BLOCKLIST and both settings to empty objects, so
    // the body has its full set of fields even before any policy exists.
    const ParentRequest bare = ParentApi::updatePolicy(QStringLiteral("d"), 0, {}, {});
    EXPECT_EQ(*bare.body, object(R"({"deviceId":"d","baseVersion":0,"restrictionMode":"BLOCKLIST","scheduleRules":[],
                                     "reminderSettings":{},"requestedRestrictions":{}})"));

    // The two settings deliberately have unexpected types, an array with mixed content and a plain
    // false, to show that they are passed on without being interpreted or replaced by defaults.
    const QJsonObject base = object(R"({"restrictionMode":"ALLOWLIST","reminderSettings":[1,"x",null],
                                        "requestedRestrictions":false,"other":1})");
    const QJsonObject body = *ParentApi::updatePolicy(QStringLiteral("d"), 7, base, rules).body;
    EXPECT_EQ(body.value(QStringLiteral("restrictionMode")), QStringLiteral("ALLOWLIST"));
    EXPECT_EQ(body.value(QStringLiteral("reminderSettings")), base.value(QStringLiteral("reminderSettings")));
    EXPECT_EQ(body.value(QStringLiteral("requestedRestrictions")), QJsonValue(false));
    EXPECT_EQ(body.value(QStringLiteral("baseVersion")), 7);
    // The rules come from the argument, not from the base.
    EXPECT_EQ(body.value(QStringLiteral("scheduleRules")), QJsonArray{rules.first().toJson()});
    // The base isn't copied wholesale; a key outside the known ones stays behind.
    EXPECT_FALSE(body.contains(QStringLiteral("other")));
    // A mode that is not a text falls back.
    EXPECT_EQ(ParentApi::updatePolicy(QStringLiteral("d"), 0, object(R"({"restrictionMode":3})"), {})
                  .body->value(QStringLiteral("restrictionMode")),
              QStringLiteral("BLOCKLIST"));
}

TEST(ParentApi, PinBodies)
{
    EXPECT_EQ(*ParentApi::savePin(std::nullopt, QStringLiteral("1234")).body, object(R"({"newPin":"1234"})"));
    // An empty current PIN is treated like an absent one, so a first PIN is sent without a
    // currentPin field.
    EXPECT_EQ(*ParentApi::savePin(QString(), QStringLiteral("1234")).body, object(R"({"newPin":"1234"})"));
    EXPECT_EQ(*ParentApi::savePin(QStringLiteral("0000"), QStringLiteral("1234")).body,
              object(R"({"newPin":"1234","currentPin":"0000"})"));
    EXPECT_EQ(*ParentApi::resetPin(QStringLiteral(" pw "), QStringLiteral("1234")).body,
              object(R"({"password":" pw ","newPin":"1234"})"));
    EXPECT_EQ(*ParentApi::reauthenticate(QStringLiteral("pw")).body,
              object(R"({"provider":"password","password":"pw"})"));
    // The body is present but empty; with no body at all, this dereference would be undefined.
    EXPECT_EQ(*ParentApi::revokeOtherSessions().body, QJsonObject());
    // Without minutes the field is left out rather than sent as null or 0.
    EXPECT_EQ(*ParentApi::respond(QStringLiteral("r"), false, std::nullopt).body,
              object(R"({"requestId":"r","approve":false})"));
    EXPECT_EQ(*ParentApi::respond(QStringLiteral("r"), true, 30).body,
              object(R"({"requestId":"r","approve":true,"minutes":30})"));
}
