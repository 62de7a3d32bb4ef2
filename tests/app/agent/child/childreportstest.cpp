/*
 * Checks what the child agent reports to the service (permissions, installed apps) and what it
 * fetches from it (PIN verifiers, extra-time information): the content, when a call is skipped,
 * and what a failure changes. The fixture scripts a good reply for each path, and a test replaces
 * single ones. Tests that need the start-up report use an active agent, while those that count
 * their own calls use one that is loaded but runs no loop. Requests pile up in the harness for a
 * whole test, so counts are totals. The arrangement of the app list is also tested on its own.
 */
#include "childharness.h"

#include "support/scopedguards.h"

#include "Child/installedapplist.h"

#include "base/settingskeys.h"
#include "rules/apprestrictionpolicy.h"
#include "texts/desktoplang.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

const QString permissionPath = QStringLiteral("/api/v1/devices/permission-check");
const QString appsPath = QStringLiteral("/api/v1/devices/apps");
const QString verifiersPath = QStringLiteral("/api/v1/devices/parent-pin/verifiers");
const QString extraPath = QStringLiteral("/api/v1/devices/extra-time");

QJsonArray texts(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

// One permission of a permission report.
QJsonValue permission(const RecordedRequest &report, const QString &key)
{
    // A missing key gives an undefined value, which is not equal to false, so a report lacking the
    // key fails a comparison instead of passing it.
    return report.json().value(QStringLiteral("permissions")).toObject().value(key);
}

QStringList names(const QList<Platform::InstalledApp> &apps)
{
    QStringList names;
    for (const Platform::InstalledApp &app : apps)
        names << app.name;
    return names;
}

// The replies are scripted in the constructor, before a test can make its agent, so even the
// start-up requests find them.
class ChildReports : public ::testing::Test
{
protected:
    ChildReports()
    {
        h.service.reply("POST", permissionPath, 200);
        h.service.reply("POST", appsPath, 200);
        h.service.reply("GET", verifiersPath, 200, verifierReply);
        h.service.reply("GET", extraPath, 200);
    }
    // A paired computer running its loop, once the start-up reports went.
    ChildController &active()
    {
        h.storePairing();
        return h.makeActive();
    }
    // A paired computer, active but not enforcing and with no loop running.
    ChildController &loaded(const ChildState &state = {})
    {
        h.storePairing();
        // Saved before the load, because the agent takes its restriction mode and app lists from
        // the stored state.
        ChildStateStore(h.settings, h.paths).save(state);
        return h.makeLoaded();
    }

    // A member rather than a local, so a test can compare the stored verifiers with the reply they
    // came from.
    const QJsonObject verifierReply{{"familyId", "fam_1"}, {"hasPin", true}, {"verifiers", QJsonArray{"s:ab"}}};
    ChildHarness h;
};

} // namespace

TEST_F(ChildReports, ThePermissionReportTellsWhatThisComputerCanDoAndGoesOnlyWhenItChanges)
{
    // The fakes are set before the agent starts, since the first report goes out during start-up
    // and must already show these values.
    h.workspace.setCanCloseApps(false);
    h.deviceInfo.administrator = true;
    h.launchAgent.enabled = false;
    ChildController &child = active();

    QList<RecordedRequest> sent = h.requests(permissionPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].header("Authorization"), "Device dev_mac_test:secret_1");
    EXPECT_EQ(sent[0].json(),
              (QJsonObject{{"deviceId", "dev_mac_test"},
                           {"platform", "Linux"},
                           {"permissions",
                            QJsonObject{{"appTermination", false},
                                        {"isEnforcementVerified", true},
                                        {"notifications", true},
                                        {"accountType", "admin"},
                                        {"agentRunning", false},
                                        {"restrictionMode", "BLOCKLIST"}}}}));

    // Nothing changed since the start-up report, so this call sends nothing.
    h.run(child.submitPermissionCheck());
    EXPECT_EQ(h.requests(permissionPath).size(), 1);

    // Two values change at once, and one report carries both.
    h.notifier.setAuthorized(false);
    h.deviceInfo.administrator = false;
    h.run(child.submitPermissionCheck());
    sent = h.requests(permissionPath);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(permission(sent[1], "notifications"), false);
    EXPECT_EQ(permission(sent[1], "accountType"), "standard");
}

TEST_F(ChildReports, AFailedPermissionReportGoesAgainOnTheNextCall)
{
    h.service.reply("POST", permissionPath, 503);
    ChildController &child = active();
    ASSERT_EQ(h.requests(permissionPath).size(), 1);

    h.service.reply("POST", permissionPath, 200);
    // The refused report was not taken as delivered, so the first call sends it again. The second
    // finds it delivered and unchanged, which leaves the total at two.
    h.run(child.submitPermissionCheck());
    h.run(child.submitPermissionCheck());

    EXPECT_EQ(h.requests(permissionPath).size(), 2);
}

TEST_F(ChildReports, ANewFamilyGetsThePermissionReportAndTheInventoryAgain)
{
    ChildController &child = active();
    ASSERT_EQ(h.requests(permissionPath).size(), 1);
    ASSERT_EQ(h.requests(appsPath).size(), 1);

    // Nothing about this computer changed, and a day has not passed.
    child.adoptSelfEnrollment(QStringLiteral("dev_mac_test"), QStringLiteral("fam_2"), QStringLiteral("secret_2"),
                              QStringLiteral("Bin"));
    // Neither call is forced. Both would stay silent if the agent still went by what it had sent
    // for the old family.
    h.run(child.submitPermissionCheck());
    h.run(child.uploadInventoryIfNeeded(false));

    const QList<RecordedRequest> reports = h.waitForRequests(permissionPath, 2);
    // The device id is the same in both pairings, so the secret in the header shows for which one
    // the report was sent.
    EXPECT_EQ(reports.last().header("Authorization"), "Device dev_mac_test:secret_2");
    EXPECT_EQ(h.waitForRequests(appsPath, 2).constLast().header("Authorization"), "Device dev_mac_test:secret_2");
}

TEST_F(ChildReports, NoPermissionReportWhileNotEnforcing)
{
    ChildController &child = loaded();
    ASSERT_FALSE(child.published().enforcing());

    // A pairing is stored, so it is the missing enforcement, not missing credentials, that holds
    // the report back.
    h.run(child.submitPermissionCheck());

    EXPECT_TRUE(h.requests(permissionPath).isEmpty());
}

TEST_F(ChildReports, EnforcementThatCouldNotReachALimitedAppIsReportedUnverified)
{
    ChildState locked;
    // With the lock on from the start, the first pass must try to close the limited app, process
    // 4242, and cannot reach it.
    locked.manualLock = true;
    h.storePairing();
    ChildStateStore(h.settings, h.paths).save(locked);
    h.workspace.launch(limitedApp());
    h.workspace.setUnreachable(4242, true);
    ChildController &child = h.makeActive();

    ASSERT_EQ(h.requests(permissionPath).size(), 1);
    EXPECT_EQ(permission(h.requests(permissionPath).at(0), "isEnforcementVerified"), false);
    // An app that could not be closed is neither announced to the child nor shown as the last
    // closed one.
    EXPECT_TRUE(h.notifier.posted().isEmpty());
    EXPECT_EQ(child.published().lastClosedApp(), std::nullopt);

    // The next pass reaches it.
    h.workspace.setUnreachable(4242, false);
    // The pass comes before the report: it closes the app, and the report then tells how that pass
    // went. In the other order the value would still be false and nothing would be sent.
    child.evaluate();
    h.run(child.submitPermissionCheck());

    EXPECT_EQ(h.workspace.quitRequests(), QList<qint64>{4242});
    ASSERT_EQ(h.requests(permissionPath).size(), 2);
    EXPECT_EQ(permission(h.requests(permissionPath).at(1), "isEnforcementVerified"), true);
}

TEST_F(ChildReports, AnAgentThatFindsItselfChangedReportsEnforcementUnverifiedAndLogsWhy)
{
    const QString preload = QStringLiteral("thư viện nạp trước: /home/lan/.hook.so");
    const QString dropIn = QStringLiteral("tệp bổ sung cho dịch vụ carmadel.service: /home/lan/x.conf");
    const auto logged = [] { return ChildHarness::logLines(QStringLiteral("ENFORCEMENT_UNVERIFIED")); };
    // The checks below use differences, so lines already in the log do not matter.
    const qsizetype before = logged().size();
    h.integrityCheck.found = {preload, dropIn};
    ChildController &child = active();

    ASSERT_EQ(h.requests(permissionPath).size(), 1);
    EXPECT_EQ(permission(h.requests(permissionPath).at(0), "isEnforcementVerified"), false);
    QStringList lines = logged().mid(before);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(preload));
    EXPECT_TRUE(lines[1].endsWith(dropIn));

    // Checked again on every report; the same findings are logged once.
    const int checks = h.integrityCheck.checks;
    h.run(child.submitPermissionCheck());
    // The check runs again although no report follows, so a later change in the findings is
    // noticed.
    EXPECT_EQ(h.integrityCheck.checks, checks + 1);
    EXPECT_EQ(logged().size(), before + 2);
    EXPECT_EQ(h.requests(permissionPath).size(), 1);

    // The findings differ from the last ones, so the remaining one is logged again, which makes
    // three lines. The reported value is still false, so no new report goes.
    h.integrityCheck.found = {dropIn};
    h.run(child.submitPermissionCheck());
    EXPECT_EQ(logged().size(), before + 3);
    EXPECT_EQ(h.requests(permissionPath).size(), 1);

    // With no findings left the value turns true, and that change sends the second report.
    h.integrityCheck.found.clear();
    h.run(child.submitPermissionCheck());
    ASSERT_EQ(h.requests(permissionPath).size(), 2);
    EXPECT_EQ(permission(h.requests(permissionPath).at(1), "isEnforcementVerified"), true);
}

TEST_F(ChildReports, TheInventoryCarriesTheInstalledAppsAndTheListsOfBothModes)
{
    // Two of the four are protected apps and must be missing from the upload. The other two come
    // out as Beta, zed, although they went in the other way round.
    h.appCatalog.setApps({{"org.example.zed", "zed"},
                          {"com.carmadel.mac", "Carmadel"},
                          {"com.apple.finder", "Finder"},
                          {"org.example.beta", "Beta"}});
    const QStringList &builtIn = AppRestrictionPolicy::defaultBlocklist();
    struct Case
    {
        QString mode;
        std::optional<QStringList> managed;
        std::optional<QStringList> other;
        QStringList managedPackages;
        QStringList allowed;
        QStringList blocked;
    };
    // The managed list belongs to the current mode and the other list to the opposite one. In
    // BLOCKLIST mode the managed x is blocked and y allowed; in ALLOWLIST mode managed a and b are
    // allowed and c blocked. With no stored list the built-in blocklist stands in as managed, but
    // in ALLOWLIST mode it is not passed off as allowed apps. In an unknown mode both the allowed
    // and the blocked list come from the other list.
    const QList<Case> cases{
        {"BLOCKLIST", std::nullopt, std::nullopt, builtIn, {}, builtIn},
        {"BLOCKLIST", QStringList{"x"}, QStringList{"y"}, {"x"}, {"y"}, {"x"}},
        {"ALLOWLIST", QStringList{"a", "b"}, QStringList{"c"}, {"a", "b"}, {"a", "b"}, {"c"}},
        {"ALLOWLIST", std::nullopt, std::nullopt, builtIn, {}, {}},
        {"OTHER", QStringList{"x"}, QStringList{"y"}, {"x"}, {"y"}, {"y"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode.toStdString());
        ChildState state;
        state.restrictionMode = c.mode;
        state.managedApps = c.managed;
        state.otherModeApps = c.other;
        ChildController &child = loaded(state);
        const qsizetype before = h.requests(appsPath).size();

        // The call is not forced and the virtual time stands still, yet each case sends, because
        // each one loads the agent again.
        h.run(child.uploadInventoryIfNeeded(false));

        const QList<RecordedRequest> sent = h.requests(appsPath);
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.last().json(),
                  (QJsonObject{{"apps",
                                QJsonArray{QJsonObject{{"packageName", "org.example.beta"}, {"label", "Beta"}},
                                           QJsonObject{{"packageName", "org.example.zed"}, {"label", "zed"}}}},
                               {"managedPackages", texts(c.managedPackages)},
                               {"allowedPackages", texts(c.allowed)},
                               {"blockedPackages", texts(c.blocked)},
                               {"restrictionMode", c.mode},
                               {"inventorySupported", true}}))
            << QJsonDocument(sent.last().json()).toJson().toStdString();
    }
}

TEST_F(ChildReports, EachReportWaitsItsIntervalUnlessForced)
{
    using Call = QCoro::Task<> (ChildController::*)(bool);
    // Each row pairs a request with the member function that sends it, so one body can test all
    // three. The interval is in seconds.
    const struct
    {
        const char *name;
        QString path;
        QByteArray method;
        Call call;
        double interval;
        // Whether a failed call also waits the interval.
        bool failureWaits;
    } cases[] = {
        {"inventory", appsPath, "POST", &ChildController::uploadInventoryIfNeeded, 86400, false},
        {"PIN verifiers", verifiersPath, "GET", &ChildController::refreshPinVerifiers, 600, true},
        {"extra-time information", extraPath, "GET", &ChildController::refreshExtraTimeInfo, 300, true},
    };
    ChildController &child = loaded();
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        const auto sent = [&] { return h.requests(test.path).size(); };
        const auto call = [&](bool force) { h.run((child.*test.call)(force)); };

        call(false);
        ASSERT_EQ(sent(), 1);
        // One second short of the interval an unforced call sends nothing, while a forced one
        // sends at once.
        h.time.advance(test.interval - 1);
        call(false);
        EXPECT_EQ(sent(), 1);
        call(true);
        EXPECT_EQ(sent(), 2);

        h.service.reply(test.method, test.path, 503);
        // A full interval after the forced call the next one is due, and this time it fails.
        h.time.advance(test.interval);
        call(false);
        EXPECT_EQ(sent(), 3);
        // No time has passed since the failure. The inventory goes out again, making four
        // requests, while the two fetches wait their interval and stay at three.
        call(false);
        EXPECT_EQ(sent(), test.failureWaits ? 3 : 4);
        h.service.reply(test.method, test.path, 200);
    }
    // A failed fetch keeps the verifiers stored before.
    EXPECT_EQ(PinVerifierStore(h.settings).stored(), BoundPinVerifiers::from(verifierReply));
}

TEST_F(ChildReports, AnInventoryRefusedForTheIdentityCountsTowardsUnpairing)
{
    ChildController &child = loaded();
    h.service.reply("POST", appsPath, 401, {{"code", "DEVICE_UNAUTHENTICATED"}});

    h.run(child.uploadInventoryIfNeeded(true));

    // One refusal with this code is enough to mark the computer as rejected.
    EXPECT_TRUE(child.published().serverRejected());
}

TEST_F(ChildReports, AnUnpairedComputerFetchesNothing)
{
    ChildController &child = h.makeLoaded();

    // All three calls are forced, so it is the missing pairing that stops them and not their
    // intervals.
    h.run(child.refreshPinVerifiers(true));
    h.run(child.refreshExtraTimeInfo(true));
    h.run(child.uploadInventoryIfNeeded(true));

    EXPECT_TRUE(h.service.requests().isEmpty());
}

TEST_F(ChildReports, TheExtraTimeInformationReadsOnlyValuesOfTheirType)
{
    ChildController &child = loaded();
    struct Step
    {
        const char *reply;
        int minutes;
        bool pending;
        bool canRequest;
        std::optional<QString> note;
    };
    // The steps run on one agent, so each starts from what the last one left. The minutes stay at
    // 25 when the reply has 0, the text "30" or no value, and 10.9 is cut to 10. Pending needs a
    // request object with the status PENDING, so the bare text does not count, and canRequest is
    // true only for a real true. An empty reason sets no note, while a missing reason keeps the
    // old one as long as asking is refused.
    const QList<Step> steps{
        {R"({"allowedMinutes":25,"request":{"status":"PENDING"},"canRequest":true})", 25, true, true, std::nullopt},
        {R"({"allowedMinutes":0,"canRequest":false,"reason":""})", 25, false, false, std::nullopt},
        {R"({"allowedMinutes":"30","request":{"status":"APPROVED"},"canRequest":"yes"})", 25, false, false,
         std::nullopt},
        {R"({"request":{"status":"PENDING"},"canRequest":true})", 25, true, true, std::nullopt},
        {R"({"request":"PENDING","canRequest":false,"reason":"Already asked today"})", 25, false, false,
         QStringLiteral("Already asked today")},
        {R"({"allowedMinutes":10.9,"canRequest":false})", 10, false, false, QStringLiteral("Already asked today")},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.reply);
        h.service.reply("GET", extraPath, 200, object(step.reply));
        h.run(child.refreshExtraTimeInfo(true));
        EXPECT_EQ(child.published().extraRequestMinutes(), step.minutes);
        EXPECT_EQ(child.published().extraPending(), step.pending);
        EXPECT_EQ(child.published().extraCanRequest(), step.canRequest);
        EXPECT_EQ(child.published().extraTimeNote(), step.note);
    }
}

TEST_F(ChildReports, TheRefusalNoteGoesWhenAskingIsAllowedAgainInAnyLanguage)
{
    ChildController &child = loaded();
    const auto refresh = [&](const char *reply) {
        h.service.reply("GET", extraPath, 200, object(reply));
        h.run(child.refreshExtraTimeInfo(true));
    };

    // The reason is the service's own text in whatever language it uses, so clearing it must not
    // depend on recognising the wording.
    refresh(R"({"canRequest":false,"reason":"Ya pediste tiempo hoy."})");
    ASSERT_EQ(child.published().extraTimeNote(), QStringLiteral("Ya pediste tiempo hoy."));
    refresh(R"({"canRequest":true})");
    EXPECT_EQ(child.published().extraTimeNote(), std::nullopt);

    // A note that replaced the refusal stays.
    refresh(R"({"canRequest":false,"reason":"Hôm nay con đã xin thêm giờ rồi."})");
    // The answer puts its own note in place of the refusal. The refresh that follows may clear
    // only a note that came from a refusal, so this one must survive it.
    child.handleRealtime({{"type", "EXTRA_TIME_ANSWERED"}, {"status", "DENIED"}});
    const std::optional<QString> denied = child.published().extraTimeNote();
    refresh(R"({"canRequest":true})");
    EXPECT_EQ(child.published().extraTimeNote(), denied);
}

TEST(InstalledAppList, SortsByNameInTheGivenLanguageRegardlessOfCase)
{
    // English sorts Ñ among the words with N, so Ñandú comes before Nube. In Spanish it is a
    // letter of its own after N, so Ñandú comes last. The two names that differ only in case keep
    // the order they went in.
    const QList<Platform::InstalledApp> apps{{"org.example.nube", "Nube"},
                                             {"org.example.nandu", "Ñandú"},
                                             {"org.example.nada", "nada"},
                                             {"org.example.nada2", "Nada"}};

    EXPECT_EQ(names(InstalledAppList::arranged(apps, QLocale(QLocale::English))),
              (QStringList{"nada", "Nada", "Ñandú", "Nube"}));
    EXPECT_EQ(names(InstalledAppList::arranged(apps, QLocale(QLocale::Spanish))),
              (QStringList{"nada", "Nada", "Nube", "Ñandú"}));
}

TEST(InstalledAppList, LeavesOutProtectedAppsAndKeepsTheFirst600ByName)
{
    QList<Platform::InstalledApp> apps;
    // Padding to three digits makes the order by name the same as the order by number, so the 600
    // kept must end at App 599.
    for (int i = 0; i < 700; ++i)
        apps.append(Platform::InstalledApp{QStringLiteral("org.example.app%1").arg(i),
                                           QStringLiteral("App %1").arg(i, 3, 10, QChar(u'0'))});
    // Both protected apps would sort to the front. If they were dropped after the cut instead of
    // before it, only 598 apps would be left, ending at App 597.
    apps.append(Platform::InstalledApp{"com.carmadel.mac", "Aaa Carmadel"});
    apps.append(Platform::InstalledApp{"com.apple.Terminal", "Aaa Terminal"});
    // The fixed seed gives the same input order on every run.
    std::shuffle(apps.begin(), apps.end(), std::mt19937(7));

    const QList<Platform::InstalledApp> kept = InstalledAppList::arranged(apps, QLocale(QLocale::English));

    ASSERT_EQ(kept.size(), 600);
    EXPECT_EQ(kept.first().name, "App 000");
    EXPECT_EQ(kept.last().name, "App 599");
}

TEST_F(ChildReports, TheInstalledAppsFollowTheInterfaceLanguage)
{
    // Set before the agent is made and held until the test ends, so the language is Spanish for
    // the whole call.
    const ScopedLangEnvironment spanish(QStringLiteral("es"));
    h.appCatalog.setApps({{"org.example.nandu", "Ñandú"}, {"org.example.nube", "Nube"}});
    ChildController &child = h.make();

    // Nube before Ñandú is the Spanish order; English would turn it round.
    EXPECT_EQ(names(h.run(child.installedApps())), (QStringList{"Nube", "Ñandú"}));
}
