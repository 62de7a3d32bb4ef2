// Pairing by code on its own, over a device session against the fake family
// service: the flow asks its owner whether pairing is still shown, and hands
// a confirmed identity over until the owner could keep it.
#include "childharness.h"

#include "Child/childidentity.h"
#include "Child/devicesession.h"
#include "Child/pairingflow.h"
#include "Child/tasklauncher.h"

#include "base/settingskeys.h"
#include "texts/mactext.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString requestPath = QStringLiteral("api/v1/devices/pair/request");
const QString statusPath = QStringLiteral("api/v1/devices/pair/status");

const QJsonObject codeReply{{"pairingCode", "123456"}, {"sharedSecret", "pending_1"}, {"ttlSeconds", 900}};
const QJsonObject confirmedReply{
    {"status", "CONFIRMED"}, {"familyId", "fam_9"}, {"childId", "kid_9"}, {"childName", "Lan"}};

void waitUntil(const std::function<bool()> &done)
{
    ASSERT_TRUE(QTest::qWaitFor(done, ChildHarness::waitMs));
}

// The flow of a computer without a pairing; the service issues the code
// "123456" and answers every status check "PENDING".
struct PairingRig
{
    PairingRig()
    {
        service.reply("POST", requestPath, 200, codeReply);
        service.reply("GET", statusPath, 200, {{"status", "PENDING"}});
        identity.loadDeviceId();
    }
    ~PairingRig()
    {
        flow.stop();
        settle();
    }
    // Asks for the first code and waits until it is shown.
    void showCode()
    {
        flow.begin();
        waitUntil([this] { return !flow.code().isEmpty(); });
    }
    // Waits until no task of the flow runs.
    void settle()
    {
        waitUntil([this] {
            Platform::VirtualTime::settle();
            return tasks.running() == 0;
        });
    }
    QCoro::Task<bool> keep(PairingFlow::Confirmed confirmed)
    {
        handed.append(confirmed);
        if (whileHandedOver)
            whileHandedOver();
        co_return keeps.value(handed.size() - 1, true);
    }

    FakeFamilyService service;
    Platform::VirtualTime time;
    Platform::FakeSettings settings;
    Platform::FakeSecureStore secureStore;
    Platform::FakeDeviceInfo deviceInfo;
    TaskLauncher tasks;
    ChildIdentity identity{settings, secureStore, time, service.baseUrl().host()};
    Platform::FakeNotifier notifier;
    DeviceSession session{
        service.baseUrl(), settings, time, notifier, {.identityRejected = [] {}, .deviceRemoved = [] {}}};
    bool shows = true;
    // What the owner answers to each handover in turn; then it keeps it.
    QList<bool> keeps;
    std::function<void()> whileHandedOver;
    QList<PairingFlow::Confirmed> handed;
    PairingFlow flow{identity,
                     session,
                     deviceInfo,
                     time,
                     tasks,
                     {
                         .pairing = [this] { return shows; },
                         .confirmed = [this](PairingFlow::Confirmed confirmed) -> QCoro::Task<bool> {
                             co_return co_await keep(std::move(confirmed));
                         },
                     }};
};

} // namespace

TEST(PairingFlow, NothingMovesOrIsTakenWhilePairingIsNotShown)
{
    PairingRig rig;
    rig.showCode();
    EXPECT_EQ(rig.flow.secondsLeft(), 900);

    rig.shows = false;
    rig.time.advance(10);
    rig.settle();
    EXPECT_EQ(rig.flow.secondsLeft(), 900);
    EXPECT_TRUE(rig.service.requests(statusPath).isEmpty());

    // Shown again, the countdown and the status checks go on from where they were.
    rig.shows = true;
    rig.time.advance(3);
    EXPECT_EQ(rig.flow.secondsLeft(), 897);
    rig.settle();
    EXPECT_EQ(rig.service.requests(statusPath).size(), 1);

    // Answers that come once pairing is no longer shown are not taken.
    rig.service.reply("GET", statusPath, FakeReply::json(200, confirmedReply).held());
    rig.time.advance(3);
    waitUntil([&] { return rig.service.heldCount() == 1; });
    rig.shows = false;
    EXPECT_TRUE(rig.service.releaseHeld());
    rig.settle();
    EXPECT_TRUE(rig.handed.isEmpty());

    rig.service.reply(
        "POST", requestPath,
        FakeReply::json(200, QJsonObject{{"pairingCode", "777777"}, {"sharedSecret", "pending_7"}}).held());
    rig.shows = true;
    rig.flow.begin();
    waitUntil([&] { return rig.service.heldCount() == 1; });
    rig.shows = false;
    EXPECT_TRUE(rig.service.releaseHeld());
    rig.settle();
    EXPECT_EQ(rig.flow.code(), QStringLiteral("123456"));
    EXPECT_EQ(rig.identity.pendingSecret(), QStringLiteral("pending_1"));
}

TEST(PairingFlow, TheConfirmedIdentityIsHandedOverUntilItsOwnerKeepsIt)
{
    struct Case
    {
        const char *name;
        QList<bool> keeps;
        bool stopsMeanwhile;
        int handovers;
    };
    const QList<Case> cases{
        {"kept at once", {true}, false, 1},
        {"refused twice, then kept", {false, false, true}, false, 3},
        // An answer to a handover made before the pairing ended changes nothing.
        {"refused as the pairing ended", {false}, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PairingRig rig;
        rig.service.reply("GET", statusPath, 200, confirmedReply);
        rig.keeps = c.keeps;
        if (c.stopsMeanwhile)
            rig.whileHandedOver = [&] { rig.flow.stop(); };
        rig.showCode();
        rig.time.advance(3);
        waitUntil([&] { return !rig.handed.isEmpty(); });
        rig.settle();

        for (qsizetype refused = 1; refused < c.handovers; ++refused) {
            EXPECT_EQ(rig.flow.error(), MacText::t(QStringLiteral("child.pair_not_saved")));
            rig.time.advance(4.9);
            EXPECT_EQ(rig.handed.size(), refused);
            rig.time.advance(0.1);
            EXPECT_EQ(rig.handed.size(), refused + 1);
        }
        rig.time.advance(30);
        rig.settle();

        EXPECT_EQ(rig.handed.size(), c.handovers);
        for (const PairingFlow::Confirmed &handed : std::as_const(rig.handed)) {
            EXPECT_EQ(handed.familyId, QStringLiteral("fam_9"));
            EXPECT_EQ(handed.childId, QStringLiteral("kid_9"));
            EXPECT_EQ(handed.childName, QStringLiteral("Lan"));
            EXPECT_EQ(handed.secret, QStringLiteral("pending_1"));
        }
        EXPECT_EQ(rig.flow.error(), std::nullopt);
        // The family confirmed once: the service is not asked again.
        EXPECT_EQ(rig.service.requests(statusPath).size(), 1);
    }
}

// While a pairing is stored, only its own family takes the computer: a
// confirmation into another one is refused, noted for the stored family and
// shown, and the spent code gives way to a new one.
TEST(PairingFlow, OnlyTheStoredFamilyTakesAStoredPairing)
{
    struct Case
    {
        const char *name;
        QString storedFamily;
        bool handedOver;
    };
    const QList<Case> cases{
        {"no stored pairing", {}, true},
        {"the stored family", QStringLiteral("fam_9"), true},
        {"another family", QStringLiteral("fam_1"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PairingRig rig;
        if (!c.storedFamily.isEmpty()) {
            rig.settings.setString(SettingsKeys::familyId, c.storedFamily);
            rig.settings.setBoolean(SettingsKeys::isPaired, true);
            rig.identity.load();
        }
        rig.service.reply("GET", statusPath, 200, confirmedReply);
        rig.showCode();
        rig.service.reply("POST", requestPath, 200,
                          QJsonObject{{"pairingCode", "654321"}, {"sharedSecret", "pending_2"}});
        rig.time.advance(3);
        rig.settle();

        EXPECT_EQ(rig.handed.size(), c.handedOver ? 1 : 0);
        if (c.handedOver) {
            EXPECT_EQ(rig.settings.string(SettingsKeys::refusedPairingFamily), std::nullopt);
            continue;
        }
        EXPECT_EQ(rig.settings.string(SettingsKeys::refusedPairingFamily), QStringLiteral("fam_9"));
        EXPECT_EQ(rig.flow.code(), QStringLiteral("654321"));
        EXPECT_EQ(rig.identity.pendingSecret(), QStringLiteral("pending_2"));
        EXPECT_EQ(rig.flow.error(), MacText::t(QStringLiteral("child.pair_refused")));
        // The new code's checks go on; a fresh start clears the note.
        rig.service.reply("GET", statusPath, 200, {{"status", "PENDING"}});
        rig.time.advance(3);
        rig.settle();
        EXPECT_EQ(rig.service.requests(statusPath).size(), 2);
        rig.flow.begin();
        EXPECT_EQ(rig.flow.error(), std::nullopt);
    }
}
