/*
 * Table-driven tests of the rules that decide whether a typed parent PIN is accepted. The rules
 * form a chain: serverResult() sorts an HTTP status and error code into a ServerResult, and
 * decide() turns that into a Gate outcome. When the result is Offline, decide() falls back to
 * "salt:digest" verifiers, the list that BoundPinVerifiers::usable() yields for the current family
 * and device and that FamilyPinVerifier::matches() checks. The tables use EXPECT and print the
 * row's input, so one bad row does not hide the rest.
 */
#include "server/boundpinverifiers.h"
#include "server/familypinverifier.h"
#include "server/parentgatedecision.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// PBKDF2-HMAC-SHA256 of "1234" with the salt "fam-salt" and of "482913" with
// "sàlt", 10000 iterations, 32 bytes.
const QString pin1234 = QStringLiteral("fam-salt:608ad54c1df48d1d129cfd5defcaca5d78b90436da3c02c7946fa6d3bc9a1f16");
// The "à" makes the salt's encoding matter: it is two bytes in UTF-8 and one in Latin-1, so a
// derivation that converts the salt any other way gets a different digest.
const QString pin482913 = QStringLiteral("sàlt:92ccc6802ed42bbb8523e5feea47a7673025d60afb2ef35836fc97c98529f1eb");

} // namespace

TEST(FamilyPinVerifier, Pbkdf2MatchesPublishedVectors)
{
    const struct
    {
        const char *password;
        const char *salt;
        int iterations;
        // Counted in bytes, so hex holds twice as many characters. The 64-byte row needs two
        // SHA-256 blocks of 32 bytes and so also covers the block counter, which the 32-byte rows
        // never move past 1.
        int length;
        const char *hex;
    } vectors[] = {
        {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
        {"passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
    };
    for (const auto &v : vectors) {
        EXPECT_EQ(FamilyPinVerifier::pbkdf2Hex(v.password, v.salt, v.iterations, v.length), QString::fromLatin1(v.hex))
            << v.password << " " << v.iterations;
    }
    // Zero iterations yields no digest at all, so callers have to handle an empty optional.
    EXPECT_EQ(FamilyPinVerifier::pbkdf2Hex("1234", "s", 0, 32), std::nullopt);
}

// The format check does no trimming: " 1234" fails here, while matches() accepts it because it
// trims before checking. The last two invalid strings are Arabic-Indic and full-width digits,
// which Unicode-aware digit tests such as QChar::isDigit() accept. "1234\n" guards against a
// regular expression ending in "$", which also matches before a final newline.
TEST(FamilyPinVerifier, FormatIsFourToSixDigits)
{
    for (const char *valid : {"1234", "12345", "123456", "0000"})
        EXPECT_TRUE(FamilyPinVerifier::isValidFormat(valid)) << valid;
    for (const char *invalid : {"", "123", "1234567", "12a4", "12 34", " 1234", "1234\n", "١٢٣٤", "１２３４"})
        EXPECT_FALSE(FamilyPinVerifier::isValidFormat(QString::fromUtf8(invalid))) << invalid;
}

// Different lengths count as unequal and case is significant, so a caller that wants to accept
// upper-case hex has to fold it before comparing.
TEST(FamilyPinVerifier, ConstantTimeEqualComparesBytes)
{
    EXPECT_TRUE(FamilyPinVerifier::constantTimeEqual("", ""));
    EXPECT_TRUE(FamilyPinVerifier::constantTimeEqual("abc", "abc"));
    EXPECT_FALSE(FamilyPinVerifier::constantTimeEqual("abc", "abd"));
    EXPECT_FALSE(FamilyPinVerifier::constantTimeEqual("abc", "abcd"));
    EXPECT_FALSE(FamilyPinVerifier::constantTimeEqual("abc", "ABC"));
}

TEST(FamilyPinVerifier, MatchingTable)
{
    const struct
    {
        const char *pin;
        // One matching entry is enough, and a malformed one is skipped without ending the search.
        // In the row with four entries the first has no colon, the second an empty salt and the
        // third an empty digest, yet the fourth still matches; without it the same list fails.
        QStringList verifiers;
        bool matches;
    } cases[] = {
        {"1234", {pin1234}, true},
        {" 1234\n", {pin1234}, true}, // trimmed first
        {"1235", {pin1234}, false},
        {"01234", {pin1234}, false},
        {"1234", {pin1234.toUpper().replace("FAM-SALT", "fam-salt")}, true}, // the digest half in any case
        {"1234", {pin1234.toUpper()}, false},                                // the salt is taken as written
        {"482913", {pin482913}, true},                                       // UTF-8 salt
        {"1234", {"no colon", ":" + pin1234.section(':', 1), "fam-salt:", pin1234}, true},
        {"1234", {"no colon", ":" + pin1234.section(':', 1), "fam-salt:"}, false},
        {"1234", {pin1234 + ":x"}, false}, // the salt ends at the first ":"
        {"1234", {}, false},
        {"12a4", {pin1234}, false},
    };
    // The PIN is compared as text, not as a number: "01234" is a valid five-digit PIN but does not
    // match the verifier of "1234". In the row with ":x" appended, everything after the first
    // colon is the digest, so the extra characters spoil it.
    for (const auto &c : cases)
        EXPECT_EQ(FamilyPinVerifier::matches(c.pin, c.verifiers), c.matches)
            << c.pin << " " << c.verifiers.join(' ').toStdString();
}

TEST(BoundPinVerifiers, FromTheServerReply)
{
    // "s1:aa" survives parsing and "no colon" is filtered out, which is why the accepted records
    // below hold a single verifier.
    const QJsonArray two{"s1:aa", "no colon"};
    const struct
    {
        QJsonObject json;
        // Empty when the reply is refused. A missing or non-string deviceId is tolerated and
        // becomes "", but a missing or empty familyId is not. The hasPin field refuses the reply
        // just when it is the boolean false; the string "no" has no effect. A non-string verifier
        // such as 3 voids the whole list, whereas a string without a colon is merely dropped, and
        // a list left empty by that is refused too.
        std::optional<BoundPinVerifiers> record;
    } cases[] = {
        {{{"familyId", "f1"}, {"deviceId", "d1"}, {"verifiers", two}, {"hasPin", true}},
         BoundPinVerifiers{"f1", "d1", {"s1:aa"}}},
        {{{"familyId", "f1"}, {"verifiers", two}}, BoundPinVerifiers{"f1", "", {"s1:aa"}}},
        {{{"familyId", "f1"}, {"deviceId", 5}, {"verifiers", two}, {"hasPin", "no"}},
         BoundPinVerifiers{"f1", "", {"s1:aa"}}},
        {{{"familyId", "f1"}, {"verifiers", two}, {"hasPin", false}}, std::nullopt},
        {{{"familyId", ""}, {"verifiers", two}}, std::nullopt},
        {{{"verifiers", two}}, std::nullopt},
        {{{"familyId", "f1"}, {"verifiers", QJsonArray{"a:b", 3}}}, std::nullopt},
        {{{"familyId", "f1"}, {"verifiers", "a:b"}}, std::nullopt},
        {{{"familyId", "f1"}, {"verifiers", QJsonArray{"no colon"}}}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BoundPinVerifiers::from(c.json), c.record) << QJsonDocument(c.json).toJson().toStdString();
}

// The family must be equal and non-empty. The device is compared when both sides name one, so an
// empty device on either side matches. A record that is not usable gives an empty list, which
// decide() reports as OfflineNoVerifier when the server cannot be reached.
TEST(BoundPinVerifiers, UsableOnlyInTheirFamilyAndDevice)
{
    const QStringList verifiers{"s:aa"};
    const struct
    {
        std::optional<BoundPinVerifiers> stored;
        const char *family;
        const char *device;
        bool usable;
    } cases[] = {
        {BoundPinVerifiers{"A", "d1", verifiers}, "A", "d1", true},
        {BoundPinVerifiers{"A", "d1", verifiers}, "B", "d1", false},
        {BoundPinVerifiers{"A", "d1", verifiers}, "A", "d2", false},
        {BoundPinVerifiers{"A", "", verifiers}, "A", "d2", true},
        {BoundPinVerifiers{"A", "d1", verifiers}, "A", "", true},
        {BoundPinVerifiers{"A", "d1", verifiers}, "", "d1", false},
        {BoundPinVerifiers{"", "", verifiers}, "", "", false},
        {std::nullopt, "A", "d1", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BoundPinVerifiers::usable(c.stored, c.family, c.device), c.usable ? verifiers : QStringList())
            << c.family << " " << c.device;
}

// QJsonObject sorts its keys and would put deviceId first, so the expected text pins an order that
// dumping such an object cannot give. Decoding is stricter than from(): a missing or numeric
// deviceId fails. It also does no filtering, so "no colon" survives the round trip.
TEST(BoundPinVerifiers, StoredFormKeepsItsKeyOrderAndReadsStrictly)
{
    const BoundPinVerifiers record{"f\"1", "", {"s:aa", "no colon"}};
    EXPECT_EQ(record.encoded(), R"({"familyId":"f\"1","deviceId":"","verifiers":["s:aa","no colon"]})");
    EXPECT_EQ(BoundPinVerifiers::decode(record.encoded()), record);
    for (const char *bytes : {R"({"familyId":"f","verifiers":[]})", R"({"familyId":"f","deviceId":1,"verifiers":[]})",
                              R"({"familyId":"f","deviceId":"","verifiers":[2]})", "[]", "not json"})
        EXPECT_EQ(BoundPinVerifiers::decode(bytes), std::nullopt) << bytes;
}

// The order of the checks matters. Status 0 means offline and a 2xx means success, whatever the
// code says. After that a known code beats the status, so 503 with PIN_LOCKED is Locked while 503
// with another code or none is Offline. What remains becomes Other, carrying the code as sent or
// "HTTP_" plus the status, as in HTTP_400. Codes are case-sensitive.
TEST(ParentGateDecision, ServerResultTable)
{
    using namespace ParentGateDecision;
    const struct
    {
        int status;
        std::optional<QString> code;
        ServerResult result;
    } cases[] = {
        {200, "PIN_INCORRECT", Server::Ok{}},
        {204, std::nullopt, Server::Ok{}},
        {0, "PIN_LOCKED", Server::Offline{}},
        {0, std::nullopt, Server::Offline{}},
        {401, "PIN_INCORRECT", Server::Incorrect{}},
        {429, "PIN_LOCKED", Server::Locked{}},
        {503, "PIN_LOCKED", Server::Locked{}},
        {404, "PIN_NOT_SET", Server::NotSet{}},
        {503, "MAINTENANCE", Server::Offline{}},
        {503, std::nullopt, Server::Offline{}},
        {400, "INVALID_PIN_FORMAT", Server::Other{"INVALID_PIN_FORMAT"}},
        {400, "pin_incorrect", Server::Other{"pin_incorrect"}},
        {400, std::nullopt, Server::Other{"HTTP_400"}},
        {499, std::nullopt, Server::Other{"HTTP_499"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(serverResult(c.status, c.code), c.result) << c.status;
}

// Verifiers count just for an Offline result. With Ok the PIN is not compared with anything here,
// so "9999" passes with an empty list; with a refusal, a PIN that matches its verifier still
// fails.
TEST(ParentGateDecision, DecisionTable)
{
    using namespace ParentGateDecision;
    const struct
    {
        const char *pin;
        ServerResult result;
        QStringList verifiers;
        Outcome outcome;
    } cases[] = {
        {"9999", Server::Ok{}, {}, Gate::Verified{}},
        {"1234", Server::Incorrect{}, {pin1234}, Gate::WrongPin{}}, // the server's refusal wins
        {"1234", Server::Locked{}, {pin1234}, Gate::TooManyAttempts{}},
        {"1234", Server::NotSet{}, {pin1234}, Gate::NeedsPinSetup{}},
        {"1234", Server::Other{"HTTP_404"}, {pin1234}, Gate::Error{"HTTP_404"}},
        {"1234", Server::Offline{}, {}, Gate::OfflineNoVerifier{}},
        {"1234", Server::Offline{}, {pin1234}, Gate::Verified{}},
        {"4321", Server::Offline{}, {pin1234}, Gate::WrongPin{}},
    };
    // ServerResult is printed by its variant index, since its alternatives have no text form here.
    for (const auto &c : cases)
        EXPECT_EQ(decide(c.pin, c.result, c.verifiers), c.outcome) << c.pin << " " << c.result.index();
}
