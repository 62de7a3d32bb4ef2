/*
 * Drives update checks against a fake download service, a prompter that records toasts and alerts,
 * and virtual time that the tests move by hand. A test builds its own harness, scripts the
 * manifest reply, starts a background or an interactive check, and waits in real time until the
 * reply has surfaced as a toast or an alert. It then compares the number of manifest requests, the
 * exact texts, the diagnostic log and the busy flag. An interactive check that reached the server
 * stays busy until its alert is answered, so the answer has to come before the updater is expected
 * to be idle.
 */
#include "updateharness.h"

#include <QFile>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A check on a loaded machine with sanitizers can take seconds of real time.
constexpr int waitMs = 20'000;

// Without notes the key is left out altogether, so the offer is tested with a missing field and
// not with an empty one. The digest and the size of 10 are not compared with a download here: the
// one archive that is requested answers 404.
QJsonObject payload(const QString &version, const QString &notes = {})
{
    // The version also goes into the file name: "1.2.0" gives the path
    // /download/Carmadel-Linux-1.2.0.tar.xz, which the install test below has to script exactly.
    QJsonObject release{
        {QStringLiteral("version"), version},
        {QStringLiteral("url"),
         QStringLiteral("https://download.example.test/download/Carmadel-Linux-%1.tar.xz").arg(version)},
        {QStringLiteral("sha256"), QString(64, u'a')},
        {QStringLiteral("size"), 10}};
    if (!notes.isEmpty())
        release.insert(QStringLiteral("notes"), notes);
    return {{QStringLiteral("schema"), 1},
            {QStringLiteral("channel"), QStringLiteral("stable")},
            {QStringLiteral("linux"), release}};
}

int manifestRequests(const UpdateHarness &harness)
{
    // The count runs over the whole life of the harness, so the second daily check is seen as a
    // total of 2, not as one more 1.
    return int(harness.service.requests(QStringLiteral("/download/update-stable.json")).size());
}

// Lets the fake service answer while virtual time stands still.
bool waitForAlerts(UpdateHarness &harness, qsizetype count)
{
    // More alerts than asked for also end the wait. Tests that care about surplus alerts compare
    // the whole list afterwards.
    return QTest::qWaitFor([&] { return harness.prompter.alerts.size() >= count; }, waitMs);
}

// Both offer cases share this text. With notes it follows them after a blank line, without notes
// it is the whole message.
const QString body = QStringLiteral("Current version: 1.0.0. Settings and pairing are kept. Carmadel will download, "
                                    "verify the signature and reopen.");

TEST(AppUpdaterChecks, BackgroundCheckRunsAfterTwoMinutesThenDailyAndOnlyShowsAToast)
{
    UpdateHarness harness;
    harness.serveManifest(payload(QStringLiteral("1.2.0")));
    harness.updater->startPeriodicChecks();
    harness.updater->startPeriodicChecks(); // started once only

    // 119 s is one second short of the first check and the next second completes the 120 s, which
    // pins the delay from both sides.
    harness.time.advance(119);
    EXPECT_EQ(manifestRequests(harness), 0);
    harness.time.advance(1);
    // The toast is the last thing the check produces, so once it is there the request count and
    // the log can be read without a further wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !harness.prompter.toasts.isEmpty(); }, waitMs));
    EXPECT_EQ(manifestRequests(harness), 1);
    EXPECT_EQ(harness.prompter.toasts,
              QStringList{QStringLiteral("Carmadel 1.2.0 is available|Open the Carmadel menu and choose \"Check for "
                                         "updates\".")});
    EXPECT_TRUE(harness.prompter.alerts.isEmpty());
    EXPECT_TRUE(UpdateHarness::diagnosticLog().contains(QStringLiteral("UPDATE_OFFER có bản 1.2.0 (kiểm tra nền)")));

    // The same two-sided test for the daily interval: 86,399 s plus 1 s is 86,400 s, counted from
    // the first check and not from the start.
    harness.time.advance(86'399);
    EXPECT_EQ(manifestRequests(harness), 1);
    harness.time.advance(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.prompter.toasts.size() == 2; }, waitMs));
    EXPECT_EQ(manifestRequests(harness), 2);
    // Two offers have been announced by now, and still the installed copy is the old one: a
    // background check does not install.
    EXPECT_EQ(harness.versionAt(harness.installFolder()), QStringLiteral("1.0.0"));
}

TEST(AppUpdaterChecks, TestBuildNeverContactsTheServer)
{
    // The bundle identifier is what makes this a test build; the manifest served is a valid offer
    // that a normal build would show.
    UpdateHarness harness(QStringLiteral("com.carmadel.mac.dev"));
    harness.serveManifest(payload(QStringLiteral("1.2.0")));
    harness.updater->startPeriodicChecks();
    // With checks at 120 s, 86,520 s and 172,920 s, this span would hold three requests if the
    // timer ran.
    harness.time.advance(200'000);
    QCoro::waitFor(harness.updater->quietCheck());
    harness.updater->checkInteractively();

    EXPECT_EQ(manifestRequests(harness), 0);
    // No wait is needed, since without a network request the alert is recorded before the call
    // returns. The updater is idle afterwards even though nobody has answered it.
    EXPECT_EQ(harness.prompter.alerts,
              (QList<UpdatePrompter::Alert>{
                  {QStringLiteral("Test builds don't update automatically."), QString(), {QStringLiteral("OK")}}}));
    EXPECT_FALSE(harness.updater->busy());
}

TEST(AppUpdaterChecks, InteractiveOutcomesAndTheirAlerts)
{
    const QString notes = QStringLiteral("<b>Faster</b> start");
    // A case scripts the service, then names the one alert and the log text that must follow.
    const struct
    {
        const char *name;
        std::function<void(UpdateHarness &)> serve;
        UpdatePrompter::Alert expected;
        QString logged;
    } cases[] = {
        {"offer with notes",
         [&](UpdateHarness &h) { h.serveManifest(payload(QStringLiteral("1.2.0"), notes)); },
         {QStringLiteral("Carmadel 1.2.0 is available"),
          notes + QStringLiteral("\n\n") + body,
          {QStringLiteral("Update now"), QStringLiteral("Later")}},
         QStringLiteral("UPDATE_OFFER có bản 1.2.0")},
        {"offer without notes",
         [](UpdateHarness &h) { h.serveManifest(payload(QStringLiteral("1.2.0"))); },
         {QStringLiteral("Carmadel 1.2.0 is available"), body, {QStringLiteral("Update now"), QStringLiteral("Later")}},
         QStringLiteral("UPDATE_OFFER có bản 1.2.0")},
        {"up to date",
         [](UpdateHarness &h) { h.serveManifest(payload(QStringLiteral("1.0.0"))); },
         {QStringLiteral("Carmadel is up to date"), QStringLiteral("Version 1.0.0."), {QStringLiteral("OK")}},
         QStringLiteral("UPDATE_CHECK đã là bản mới nhất 1.0.0")},
        {"no manifest",
         [](UpdateHarness &h) { h.service.reply("GET", QStringLiteral("/download/update-stable.json"), 404); },
         {QStringLiteral("Couldn't update"),
          QStringLiteral("No update information yet. Try again later."),
          {QStringLiteral("OK")}},
         QStringLiteral("UPDATE_ERROR No update information yet.")},
        {"bad signature",
         [](UpdateHarness &h) {
             // The key is the right one, but it signed "{ }" while the payload is "{}". Both are
             // the same JSON, so this holds the check to the exact bytes.
             h.service.reply("GET", QStringLiteral("/download/update-stable.json"),
                             FakeReply::json(200,
                                             QJsonObject{{QStringLiteral("payload"), QStringLiteral("{}")},
                                                         {QStringLiteral("signature"),
                                                          QString::fromLatin1(h.key.sign("{ }").toBase64())}}));
         },
         {QStringLiteral("Couldn't update"),
          QStringLiteral("The update information is invalid, so Carmadel won't use it."),
          {QStringLiteral("OK")}},
         QStringLiteral("UPDATE_MANIFEST_REJECTED badSignature")},
        {"manifest of 10 MB, aborted past the limit",
         [](UpdateHarness &h) {
             // These are 10,485,760 blanks. The log must say tooLarge, so the size ends the check
             // before a signature or the JSON can.
             h.service.reply("GET", QStringLiteral("/download/update-stable.json"),
                             FakeReply::raw(200, QByteArray(qsizetype(10) * 1024 * 1024, ' '), "application/json"));
         },
         {QStringLiteral("Couldn't update"),
          QStringLiteral("The update information is invalid, so Carmadel won't use it."),
          {QStringLiteral("OK")}},
         QStringLiteral("UPDATE_MANIFEST_REJECTED tooLarge")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UpdateHarness harness;
        c.serve(harness);

        // Three calls in all: one starts the check, one comes while the reply is pending and one
        // while the alert is open. One request and one alert prove that the later two did nothing.
        harness.updater->checkInteractively();
        EXPECT_TRUE(harness.updater->busy());
        harness.updater->checkInteractively(); // ignored while the first runs
        ASSERT_TRUE(waitForAlerts(harness, 1));
        harness.updater->checkInteractively();

        EXPECT_EQ(manifestRequests(harness), 1);
        EXPECT_EQ(harness.prompter.alerts, QList<UpdatePrompter::Alert>{c.expected});
        EXPECT_TRUE(UpdateHarness::diagnosticLog().contains(c.logged));
        EXPECT_TRUE(harness.updater->busy()) << "busy until the alert is answered";
        // The last button is the one that declines: index 1, "Later", for an offer with two
        // buttons, and index 0, "OK", for the others. No case goes on to a download.
        harness.prompter.answer(int(c.expected.buttons.size()) - 1);
        EXPECT_FALSE(harness.updater->busy());
    }
}

TEST(AppUpdaterChecks, AcceptedOfferInstallsAndAFailureIsShown)
{
    UpdateHarness harness;
    harness.serveManifest(payload(QStringLiteral("1.2.0")));
    // The manifest is fine and only the archive is missing, so the failure comes after the offer
    // was accepted.
    harness.service.reply("GET", QStringLiteral("/download/Carmadel-Linux-1.2.0.tar.xz"), FakeReply::raw(404, {}));

    harness.updater->checkInteractively();
    ASSERT_TRUE(waitForAlerts(harness, 1));
    // Index 0 is "Update now". The failure then arrives as a second alert, behind the offer at
    // index 0 of the list.
    harness.prompter.answer(0);
    ASSERT_TRUE(waitForAlerts(harness, 2));

    EXPECT_EQ(harness.prompter.alerts.at(1),
              (UpdatePrompter::Alert{QStringLiteral("Couldn't update"),
                                     QStringLiteral("Couldn't download the update."),
                                     {QStringLiteral("OK")}}));
    // The install has ended, but the updater counts as busy until the failure alert is answered as
    // well.
    EXPECT_TRUE(harness.updater->busy());
    harness.prompter.answer(0);
    EXPECT_FALSE(harness.updater->busy());
}

} // namespace
