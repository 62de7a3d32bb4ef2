/*
 * Checks what the child gets to see: headline, countdown, lock, summary of limited apps, and the
 * control and note for asking extra time. A test saves a ChildState, loads a controller from it,
 * and moves it on with a service answer, a realtime message, an evaluation or a request of the
 * child. The results are read from published(), whose clock stands still until the controller
 * refreshes it, so advancing virtual time alone changes nothing on display. Expected texts come
 * from the same text table as the displayed ones, so the tests check which text is chosen, not its
 * wording.
 */
#include "childharness.h"

#include "support/scopedguards.h"

#include "base/settingskeys.h"
#include "rules/apprestrictionpolicy.h"
#include "rules/carmadelfeatures.h"
#include "server/apierror.h"
#include "texts/mactext.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

const QString askPath = QStringLiteral("/api/v1/devices/extra-time");

QString t(const char *key, const MacText::Args &args = {})
{
    return MacText::t(QString::fromLatin1(key), args);
}

// A rule for every day whose window starts `startMinutes` after `now` (local
// time) and lasts `minutes`.
ScheduleRule windowFrom(Date now, int startMinutes, int minutes)
{
    // A rule holds local hours and minutes without a date. At 10:00, a start of -30 and a length
    // of 75 give 09:30 to 10:45, so 45 minutes are left. HH:mm drops the seconds, so exact
    // countdowns need a clock that stands on a full minute.
    const QDateTime start = now.toDateTime().toLocalTime().addSecs(qint64(startMinutes) * 60);
    return {QStringLiteral("r1"),
            QStringLiteral("Giờ Học"),
            start.toString(QStringLiteral("HH:mm")),
            start.addSecs(qint64(minutes) * 60).toString(QStringLiteral("HH:mm")),
            {},
            true};
}

class ChildStatus : public ::testing::Test
{
protected:
    // A paired computer, loaded with this state and not yet enforcing.
    ChildController &loaded(const ChildState &state)
    {
        h.storePairing();
        // Saved before the controller loads, since that is how the state reaches it. In a loop
        // over cases each call writes over the state of the previous one.
        ChildStateStore(h.settings, h.paths).save(state);
        return h.makeLoaded();
    }
    // A manual lock lifted for a while. The seconds may have a fraction, which lets tests come
    // close to a limit from either side.
    ChildState allowance(double secondsLeft) const
    {
        ChildState state;
        state.manualLock = true;
        state.tempAllowedUntil = h.time.now() + secondsLeft;
        return state;
    }
    static ChildState manual(bool byParent = false)
    {
        ChildState state;
        state.manualLock = true;
        if (byParent)
            state.parentLock = true;
        return state;
    }
    // The service's extra-time information, as the next refresh reads it.
    void refreshInfo(ChildController &child, const QJsonObject &info)
    {
        // The answer has to be in place before the refresh runs; the refresh is then run to its
        // end, so the information is published on return.
        h.service.reply("GET", askPath, 200, info);
        h.run(child.refreshExtraTimeInfo(true));
    }

    ChildHarness h;
};

} // namespace

TEST_F(ChildStatus, TheDisplayFollowsTheReasonAtThePublishedClock)
{
    // Stays in force for the whole test, because the case inside a window is expected to lock.
    const ScopedScheduleFeature schedules;
    const Date start = h.time.now();
    ChildState inWindow;
    inWindow.scheduleRules = {windowFrom(start, -30, 75)};
    ChildState beforeWindow;
    beforeWindow.scheduleRules = {windowFrom(start, 90, 30)};
    // Both flags are set to show that the pause wins: the computer counts as unlocked despite the
    // manual lock.
    ChildState paused;
    paused.paused = true;
    paused.manualLock = true;

    struct Case
    {
        const char *name;
        ChildState state;
        QString headline;
        QString caption;
        // Empty when no change is in sight, as with a manual lock or without rules.
        std::optional<qint64> seconds;
        bool locked;
    };
    // The allowance of 299.7 s shows 299, because the countdown drops the fraction. The window
    // that began 30 minutes ago and lasts 75 leaves 45 * 60 = 2700 s.
    const QList<Case> cases{
        {"allowance", allowance(299.7), t("status.temp"), t("child.cd_temp"), 299, false},
        {"window", inWindow, t("child.head_schedule", {{"a", "giờ học"}}), t("child.cd_schedule"), 45 * 60, true},
        {"paused", paused, t("child.head_paused"), QString(), std::nullopt, false},
        {"manual", manual(), t("child.head_manual"), QString(), std::nullopt, true},
        {"free before a window", beforeWindow, t("child.can_use"), t("child.cd_next"), 90 * 60, false},
        {"free without rules", ChildState(), t("child.can_use"), t("child.cd_next"), std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChildController &child = loaded(c.state);
        EXPECT_EQ(child.published().headline(), c.headline);
        EXPECT_EQ(child.published().countdownCaption(), c.caption);
        EXPECT_EQ(child.published().secondsUntilChange(), c.seconds);
        EXPECT_EQ(child.published().isLocked(), c.locked);
    }
}

TEST_F(ChildStatus, TheNextWindowCountsDownWithThePublishedClockOnlyWhateverTheScheduleSwitch)
{
    ChildState state;
    state.scheduleRules = {windowFrom(h.time.now(), 90, 30)};
    ChildController &child = loaded(state);

    h.time.advance(100);
    // The clock has moved by 100 s, but nothing has been evaluated since, so the display still
    // shows 5400 s.
    EXPECT_EQ(child.published().secondsUntilChange(), 90 * 60);

    child.evaluate();
    // Evaluation takes over the current time: 5400 - 100 = 5300 s.
    EXPECT_EQ(child.published().secondsUntilChange(), 90 * 60 - 100);
    EXPECT_EQ(child.published().headline(), t("child.can_use"));
}

// Two allowances lie just either side of 300 s: 299.7 offers the button and 300.2 hides it. Under
// a manual lock a waiting request shows as pending even though canRequest is false as well, and a
// lock by the parent hides the control altogether.
TEST_F(ChildStatus, TheAskControlFollowsTheLockTypeAndTheServicesAnswer)
{
    struct Case
    {
        const char *name;
        ChildState state;
        QJsonObject info;
        ExtraAskRule::Show show;
    };
    const QList<Case> cases{
        {"allowance nearly over", allowance(299.7), {}, ExtraAskRule::Show::button},
        {"allowance with 300 s left", allowance(300.2), {}, ExtraAskRule::Show::hidden},
        {"manual lock", manual(), {}, ExtraAskRule::Show::button},
        {"manual lock, request waiting",
         manual(),
         {{"request", QJsonObject{{"status", "PENDING"}}}, {"canRequest", false}},
         ExtraAskRule::Show::pending},
        {"manual lock, no more today", manual(), {{"canRequest", false}}, ExtraAskRule::Show::usedToday},
        {"parent's lock-now", manual(true), {}, ExtraAskRule::Show::hidden},
        {"free", ChildState(), {}, ExtraAskRule::Show::hidden},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChildController &child = loaded(c.state);
        refreshInfo(child, c.info);
        EXPECT_EQ(child.published().askShow(), c.show);
    }
}

// While a request waits the service allows no other; once a parent answered
// it, the child may ask again without waiting for the next look at the
// service.
TEST_F(ChildStatus, AnAnswerEndsTheWaitAndItsRefusal)
{
    // Holds both the waiting request and the refusal that comes with it; the answer has to clear
    // the two together, or the button would stay away.
    const QJsonObject waiting{
        {"request", QJsonObject{{"status", "PENDING"}}}, {"canRequest", false}, {"reason", "Your request is waiting."}};
    for (const char *answer : {"APPROVED", "DENIED"}) {
        SCOPED_TRACE(answer);
        ChildController &child = loaded(manual());
        refreshInfo(child, waiting);
        ASSERT_EQ(child.published().askShow(), ExtraAskRule::Show::pending);
        // Only the message arrives here, with no new information fetched, so the change on display
        // comes from the message alone.
        child.handleRealtime({{"type", "EXTRA_TIME_ANSWERED"}, {"status", answer}});
        EXPECT_EQ(child.published().askShow(), ExtraAskRule::Show::button);
        EXPECT_NE(child.published().extraTimeNote(), u"Your request is waiting."_qs);
    }
}

TEST_F(ChildStatus, AnUnpairedComputerOffersNoAsking)
{
    // The same manual lock offers the button on a paired computer, so here it is the missing
    // pairing that hides it.
    ChildStateStore(h.settings, h.paths).save(manual());
    ChildController &child = h.makeLoaded();

    ASSERT_EQ(child.published().phase(), ChildController::Phase::pairing);
    EXPECT_EQ(child.published().askShow(), ExtraAskRule::Show::hidden);
    // Asking directly must be refused as well, not just hidden from view.
    h.run(child.askExtraTime(15));
    EXPECT_TRUE(h.requests(askPath).isEmpty());
}

TEST_F(ChildStatus, TheSummaryCountsTheLimitedAppsOfTheMode)
{
    struct Case
    {
        QString mode;
        // Without a value no list was ever chosen and the built-in one counts; the summary then
        // differs by mode.
        std::optional<QStringList> apps;
        QString summary;
    };
    QStringList twelve;
    for (int i = 0; i < 12; ++i)
        twelve << QStringLiteral("org.example.app%1").arg(i);
    // Taken from the policy itself, so the expected number follows when the built-in list changes.
    const qsizetype builtIn = AppRestrictionPolicy::defaultBlocklist().size();
    const QList<Case> cases{
        {"ALLOWLIST", QStringList{"a", "b", "c"}, t("child.sum_allow", {{"a", "3"}})},
        {"BLOCKLIST", twelve, t("child.sum_block", {{"a", "12"}})},
        {"BLOCKLIST", std::nullopt, t("child.sum_default")},
        {"ALLOWLIST", std::nullopt, t("child.sum_allow", {{"a", QString::number(builtIn)}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.summary.toStdString());
        ChildState state;
        state.restrictionMode = c.mode;
        state.managedApps = c.apps;
        EXPECT_EQ(loaded(state).published().managedSummary(), c.summary);
    }
}

// Expects three requests in order: the GET of the setup, the POST that asks, and a GET that
// follows at once without waiting for a timer.
TEST_F(ChildStatus, AnAcceptedRequestCarriesTheLocalLockEndAndFetchesTheInformationAtOnce)
{
    // With a clock offset stored, the request must still carry the end of the allowance as this
    // computer holds it, not shifted by 500.
    h.settings.setNumber(SettingsKeys::serverClockOffset, 500);
    ChildController &child = loaded(allowance(200));
    const qint64 until = child.published().state().tempAllowedUntil->wholeEpochSeconds();
    h.service.reply("POST", askPath, 200);
    refreshInfo(child, {{"canRequest", true}});
    // Differs from the first answer so that its source can be told: the child asks for 15 minutes,
    // and the 20 published below can only come from this second fetch.
    h.service.reply("GET", askPath, 200,
                    {{"allowedMinutes", 20}, {"request", QJsonObject{{"status", "PENDING"}}}, {"canRequest", true}});
    // Moves time away from the moment of loading, so the published clock can match only if the
    // request refreshed it.
    h.time.advance(5);

    h.run(child.askExtraTime(15));

    const QList<RecordedRequest> asked = h.service.requests(askPath);
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[1].method, "POST");
    EXPECT_EQ(asked[1].header("Authorization"), "Device dev_mac_test:secret_1");
    EXPECT_EQ(
        asked[1].json(),
        (QJsonObject{
            {"minutes", 15}, {"lockState", "TEMP_ALLOWED"}, {"lockUntilEpoch", until}, {"lockType", "TEMP_ALLOWED"}}));
    EXPECT_EQ(asked[2].method, "GET");
    EXPECT_TRUE(child.published().extraPending());
    EXPECT_EQ(child.published().extraTimeNote(), t("child.ask_sent", {{"a", "15"}}));
    EXPECT_EQ(child.published().extraRequestMinutes(), 20);
    EXPECT_EQ(child.published().now(), h.time.now());
    EXPECT_EQ(child.published().lastSyncAt(), h.time.now());
    // The waiting request decides here, although the same answer says canRequest is true.
    EXPECT_EQ(child.published().askShow(), ExtraAskRule::Show::pending);

    // Nothing more goes while the request waits.
    h.run(child.askExtraTime(15));
    EXPECT_EQ(h.service.requests(askPath).size(), 3);
}

// The code decides, not the status: of the two 409 answers only ALREADY_PENDING leaves a request
// waiting. Only the 401 about the device's identity marks the computer as rejected.
TEST_F(ChildStatus, ARefusedRequestLeavesANoteAndOnlyIdentityRefusalsReachTheResponseRules)
{
    struct Case
    {
        int status;
        QString code;
        bool pending;
        bool rejected;
    };
    const QList<Case> cases{
        {409, "ALREADY_PENDING", true, false},
        {400, "TOO_EARLY", false, false},
        {409, "PARENT_LOCKED", false, false},
        {401, "DEVICE_UNAUTHENTICATED", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        // Each case has its own harness, since a pending or rejected mark from one would affect
        // whether the next may ask.
        ChildHarness harness;
        harness.storePairing();
        ChildStateStore(harness.settings, harness.paths).save(manual());
        ChildController &child = harness.makeLoaded();
        harness.service.reply("POST", askPath, c.status, {{"code", c.code}, {"error", "Refused by the service"}});

        harness.run(child.askExtraTime(15));

        // One request in all: unlike an accepted one, a refused request is not followed by a GET
        // on the same path.
        ASSERT_EQ(harness.requests(askPath).size(), 1);
        EXPECT_EQ(child.published().extraPending(), c.pending);
        EXPECT_EQ(child.published().serverRejected(), c.rejected);
        // A request that was already waiting gets the pending text; the other refusals show the
        // description of the service's error.
        const QString note = c.pending
            ? t("child.ask_pending")
            : APIError{c.status, c.code, QStringLiteral("Refused by the service")}.errorDescription();
        EXPECT_EQ(child.published().extraTimeNote(), note);
    }
}

TEST_F(ChildStatus, ASecondAskWhileTheFirstIsOnItsWaySendsNothingAndShowsPending)
{
    ChildController &child = loaded(manual());
    // The held answer keeps the first request open for as long as the test needs, and the 500 then
    // makes it fail when released.
    h.service.reply("POST", askPath, FakeReply::json(500, QJsonObject{{"error", "Busy"}}).held());

    // A QCoro task starts running when called, so the request sets out without being awaited; the
    // task is kept to be finished later.
    QCoro::Task<> first = child.askExtraTime(15);
    // Waits until the service has really received the request; a timeout fails the test instead of
    // looping on.
    while (h.service.heldCount() == 0)
        ASSERT_TRUE(QSignalSpy(&h.service, &FakeFamilyService::requestReceived).wait(ChildHarness::waitMs));
    EXPECT_EQ(child.published().askShow(), ExtraAskRule::Show::pending);
    h.run(child.askExtraTime(15));
    EXPECT_EQ(h.requests(askPath).size(), 1);

    h.service.releaseHeld();
    // Runs the first request to its end, so the failure has been dealt with before the control is
    // checked again.
    h.run(std::move(first));
    // A failed request offers asking again.
    EXPECT_EQ(child.published().askShow(), ExtraAskRule::Show::button);
    EXPECT_FALSE(child.published().extraPending());
}
