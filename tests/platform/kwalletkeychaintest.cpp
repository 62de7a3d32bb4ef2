#include "Platform/linux/keychain/kwalletkeychain.h"
#include "Platform/fake/fakesettings.h"
#include "Platform/linux/keychain/dbussecurestore.h"
#include "Platform/linux/keychain/secretserviceitems.h"
#include "base/settingskeys.h"
#include "fakekwalletd.h"
#include "privatebus.h"
#include "realkwalletd.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroTask>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

using namespace std::chrono_literals;
using Platform::KWalletKeychain;
using ItemState = Platform::SecureStore::ItemState;
using Prompt = Platform::SecureStore::Prompt;
using Entry = FakeKWalletd::Entry;

namespace {

const QString wallet = QString::fromLatin1(FakeKWalletd::walletName);
// Where QtKeychain kept an account's item: the folder named after the service, the account as the key.
const QString folder = QStringLiteral("com.carmadel.mac.auth");
const QString account = SettingsKeys::deviceSecretAccount;
const QString otherAccount = SettingsKeys::pendingSecretAccount;
const QString open = QStringLiteral("open");

Platform::Keychain::Item read(KWalletKeychain &keychain, Prompt prompt = Prompt::allowed)
{
    return QCoro::waitFor(keychain.read(account, prompt));
}

bool write(KWalletKeychain &keychain, std::optional<QString> value)
{
    if (value)
        return QCoro::waitFor(keychain.store(account, *value, Prompt::allowed));
    return QCoro::waitFor(keychain.remove(account, Prompt::allowed)) == KWalletKeychain::Removal::done;
}

// A desktop session with kwalletd, which has a bus connection of its own as
// another process would.
struct Desktop
{
    Desktop()
    {
        served = bus.isRunning() && kwalletd.serve(bus.connect(QStringLiteral("kwalletd")));
        agent = bus.connect(QStringLiteral("agent"));
    }

    // Waits long enough for any answer, unless a test shortens the wait for
    // the user; kwalletd's settings are those of `settingsFiles` (none: its
    // defaults).
    std::unique_ptr<KWalletKeychain> keychain(std::chrono::milliseconds promptWait = 20s,
                                              const QStringList &settingsFiles = {}) const
    {
        return std::make_unique<KWalletKeychain>(agent, QString::fromLatin1(KWalletKeychain::kwalletd5Service),
                                                 QString::fromLatin1(KWalletKeychain::kwalletd5Path), promptWait, 20s,
                                                 settingsFiles);
    }

    PrivateBus bus;
    FakeKWalletd kwalletd;
    QDBusConnection agent{QStringLiteral("unset")};
    bool served = false;
};

class KWalletKeychainTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(desktop.served); }

    Desktop desktop;
    FakeKWalletd &kwalletd = desktop.kwalletd;
};

}

TEST_F(KWalletKeychainTest, WritesReadsAndDeletesAPasswordEntryOfTheServiceFolder)
{
    const auto keychain = desktop.keychain();
    ASSERT_TRUE(write(*keychain, QStringLiteral("s3cret")));
    EXPECT_EQ(kwalletd.entry(wallet, folder, account), (Entry{FakeKWalletd::password, "s3cret"}));
    // The wallet it opened stays open: no prompt is needed to read it.
    Platform::Keychain::Item item = read(*keychain, Prompt::never);
    EXPECT_EQ(item.state, ItemState::found);
    EXPECT_EQ(item.value, QStringLiteral("s3cret"));

    ASSERT_TRUE(write(*keychain, QStringLiteral("änderung")));
    EXPECT_EQ(read(*keychain).value, QStringLiteral("änderung"));

    ASSERT_TRUE(write(*keychain, std::nullopt));
    EXPECT_FALSE(kwalletd.entry(wallet, folder, account));
    EXPECT_EQ(read(*keychain).state, ItemState::notFound);
    // Deleting what is not there succeeds.
    EXPECT_TRUE(write(*keychain, std::nullopt));
    // The handle is kept: the wallet was opened once.
    EXPECT_EQ(kwalletd.callsOf(open), 1);
}

TEST(KWalletKeychain, ReadsTheEntriesQtKeychainLeftAndNothingElse)
{
    const struct
    {
        const char *what;
        std::optional<Entry> entry;
        QString key;
        ItemState state;
        QString value;
    } cases[] = {
        {"a password", Entry{FakeKWalletd::password, "s3cret"}, account, ItemState::found, QStringLiteral("s3cret")},
        {"binary data, read as UTF-8 text", Entry{FakeKWalletd::stream, "cl\xc3\xa9"}, account, ItemState::found,
         QStringLiteral("clé")},
        {"an empty password", Entry{FakeKWalletd::password, {}}, account, ItemState::found, {}},
        {"nothing at all", std::nullopt, account, ItemState::notFound, {}},
        {"another account's entry", Entry{FakeKWalletd::password, "x"}, otherAccount, ItemState::notFound, {}},
        {"a map, which is no text", Entry{FakeKWalletd::map, QByteArray(4, 0)}, account, ItemState::unavailable, {}},
    };
    for (const auto &check : cases) {
        SCOPED_TRACE(check.what);
        Desktop desktop;
        ASSERT_TRUE(desktop.served);
        if (check.entry)
            desktop.kwalletd.put(wallet, folder, check.key, *check.entry);
        const Platform::Keychain::Item item = read(*desktop.keychain());
        EXPECT_EQ(item.state, check.state);
        EXPECT_EQ(item.value, check.value);
    }
}

TEST_F(KWalletKeychainTest, WithoutAPromptOnlyAnOpenWalletIsRead)
{
    kwalletd.put(wallet, folder, account, {FakeKWalletd::password, "s3cret"});
    const auto keychain = desktop.keychain();
    EXPECT_EQ(read(*keychain, Prompt::never).state, ItemState::unavailable);
    EXPECT_EQ(kwalletd.callsOf(open), 0);

    EXPECT_EQ(read(*keychain, Prompt::allowed).value, QStringLiteral("s3cret"));
    EXPECT_EQ(read(*keychain, Prompt::never).value, QStringLiteral("s3cret"));
    // Closed since: its handle is void and it is not opened again without a prompt.
    kwalletd.close(wallet);
    EXPECT_EQ(read(*keychain, Prompt::never).state, ItemState::unavailable);
    EXPECT_EQ(kwalletd.callsOf(open), 1);
}

TEST_F(KWalletKeychainTest, ADialogRefusedOrLeftUnansweredLeavesTheWalletUnavailable)
{
    kwalletd.put(wallet, folder, account, {FakeKWalletd::password, "s3cret"});
    const auto keychain = desktop.keychain(300ms);
    for (const FakeKWalletd::User user : {FakeKWalletd::User::refuses, FakeKWalletd::User::waits}) {
        SCOPED_TRACE(int(user));
        kwalletd.user = user;
        QElapsedTimer waited;
        waited.start();
        EXPECT_EQ(read(*keychain).state, ItemState::unavailable);
        EXPECT_FALSE(write(*keychain, QStringLiteral("new")));
        // Bounded by the wait for the user, not by the far longer wait for a call.
        EXPECT_LT(waited.elapsed(), 10000);
        EXPECT_EQ(kwalletd.entry(wallet, folder, account), (Entry{FakeKWalletd::password, "s3cret"}));
    }
}

// With the user's setting "Prompt on Open", kwalletd asks before it hands out
// a handle even for an open wallet: a read that may not prompt does not ask
// for one, and uses the handle an earlier open with the user's consent left.
TEST_F(KWalletKeychainTest, WithPromptOnOpenOnlyAReadThatMayPromptOpensTheWallet)
{
    const struct
    {
        const char *settings;
        bool promptsOnOpen;
    } cases[] = {
        {"[Wallet]\nPrompt on Open=true\n", true},
        {"[Wallet]\nPrompt on Open=false\nClose When Idle=false\n", false},
        {"[Wallet]\nEnabled=true\n", false},
    };
    for (const auto &check : cases) {
        SCOPED_TRACE(check.settings);
        QTemporaryDir home;
        QFile settings(home.filePath(QStringLiteral("kwalletrc")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(check.settings);
        settings.close();
        EXPECT_EQ(KWalletKeychain::promptsOnOpen({settings.fileName(), QStringLiteral("/nonexistent/kwalletrc")}),
                  check.promptsOnOpen);
    }

    QTemporaryDir home;
    QFile settings(home.filePath(QStringLiteral("kwalletrc")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(cases[0].settings);
    settings.close();
    kwalletd.put(wallet, folder, account, {FakeKWalletd::password, "s3cret"});
    // Another application opened the wallet.
    ASSERT_TRUE(FakeKWalletd::openFor(desktop.bus.connect(QStringLiteral("other")), wallet));
    ASSERT_EQ(kwalletd.callsOf(open), 1);

    const auto keychain = desktop.keychain(20s, {settings.fileName()});
    EXPECT_EQ(read(*keychain, Prompt::never).state, ItemState::unavailable);
    EXPECT_EQ(kwalletd.callsOf(open), 1);
    EXPECT_EQ(read(*keychain, Prompt::allowed).value, QStringLiteral("s3cret"));
    EXPECT_EQ(read(*keychain, Prompt::never).value, QStringLiteral("s3cret"));
    EXPECT_EQ(kwalletd.callsOf(open), 2);
}

// The dialog stays the user's after the wait: once they open the wallet,
// kwalletd says so and the next read, without a prompt, finds the entry.
TEST_F(KWalletKeychainTest, AWalletTheUserOpensAfterTheWaitServesTheNextRead)
{
    kwalletd.put(wallet, folder, account, {FakeKWalletd::password, "s3cret"});
    kwalletd.user = FakeKWalletd::User::waits;
    const auto keychain = desktop.keychain(300ms);
    int opened = 0;
    keychain->whenOpened([&opened] { ++opened; });
    EXPECT_EQ(read(*keychain).state, ItemState::unavailable);
    kwalletd.answerDialogs(true);
    ASSERT_TRUE(QTest::qWaitFor([&opened] { return opened == 1; }, 5000));
    EXPECT_EQ(read(*keychain, Prompt::never).value, QStringLiteral("s3cret"));
    EXPECT_EQ(kwalletd.callsOf(open), 2);
}

TEST_F(KWalletKeychainTest, ARefusedChangeReportsFailureAndLeavesTheEntry)
{
    kwalletd.put(wallet, folder, account, {FakeKWalletd::password, "s3cret"});
    kwalletd.refusesChanges = true;
    const auto keychain = desktop.keychain();
    for (const std::optional<QString> &value : {std::optional(QStringLiteral("new")), std::optional<QString>()}) {
        EXPECT_FALSE(write(*keychain, value));
        EXPECT_EQ(kwalletd.entry(wallet, folder, account), (Entry{FakeKWalletd::password, "s3cret"}));
    }
    // A refusal is not a stale handle: the wallet was not opened again for it.
    EXPECT_EQ(kwalletd.callsOf(open), 1);
}

TEST(KWalletKeychain, AHandleKWalletdForgotIsReplacedOnce)
{
    const auto readsOld = [](KWalletKeychain &keychain) { return read(keychain).value == QStringLiteral("old"); };
    const auto writesNew = [](KWalletKeychain &keychain) { return write(keychain, QStringLiteral("new")); };
    const auto deletes = [](KWalletKeychain &keychain) { return write(keychain, std::nullopt); };
    const Entry old{FakeKWalletd::password, "old"};
    const struct
    {
        const char *closedBefore;
        std::function<bool(KWalletKeychain &)> call;
        std::optional<Entry> left;
    } cases[] = {
        {"entryType", readsOld, old},
        {"readPassword", readsOld, old},
        {"writePassword", writesNew, Entry{FakeKWalletd::password, "new"}},
        {"hasEntry", deletes, std::nullopt},
        {"removeEntry", deletes, std::nullopt},
    };
    for (const auto &check : cases) {
        SCOPED_TRACE(check.closedBefore);
        Desktop desktop;
        ASSERT_TRUE(desktop.served);
        const auto keychain = desktop.keychain();
        ASSERT_TRUE(write(*keychain, QStringLiteral("old")));
        desktop.kwalletd.closesWalletsBefore = QString::fromLatin1(check.closedBefore);
        EXPECT_TRUE(check.call(*keychain));
        EXPECT_EQ(desktop.kwalletd.entry(wallet, folder, account), check.left);
        EXPECT_EQ(desktop.kwalletd.callsOf(open), 2);
    }
}

TEST(KWalletKeychain, WithoutKWalletdNothingIsFoundAndNothingStored)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    const QDBusConnection noBus
        = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-bus"));
    ASSERT_FALSE(noBus.isConnected());
    for (const QDBusConnection &connection : {bus.connect(QStringLiteral("agent")), noBus}) {
        KWalletKeychain keychain(connection);
        for (const Prompt prompt : {Prompt::never, Prompt::allowed})
            EXPECT_EQ(read(keychain, prompt).state, ItemState::unavailable);
        EXPECT_FALSE(write(keychain, QStringLiteral("s3cret")));
        EXPECT_FALSE(write(keychain, std::nullopt));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

namespace {
QProcessEnvironment plasma5()
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    environment.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5"));
    return environment;
}
} // namespace

// A paired Plasma computer restarts while kwalletd5 is slow to start: the
// secret its wallet holds is waited for, unavailable until the wallet opens,
// never "not found" (kwalletd5's own Secret Service, which does not show the
// wallet's entries, answers "not found" meanwhile); found once it opens.
TEST(KWalletKeychain, TheRealKWalletdStartedLateIsWaitedForNeverTakenForAnEmptyWallet)
{
    if (QStandardPaths::findExecutable(QStringLiteral("kwalletd5")).isEmpty())
        GTEST_SKIP() << "kwalletd5 is not installed (scripts/setup installs it)";
    const std::chrono::milliseconds startDelay = 1500ms;
    RealKWalletd kwalletd(startDelay);
    ASSERT_TRUE(kwalletd.ready());
    const QDBusConnection desktop = kwalletd.bus().connect(QStringLiteral("desktop"));
    Platform::FakeSettings settings;

    // Paired in an earlier session: the secret went to the wallet.
    ASSERT_TRUE(kwalletd.logIn(desktop));
    {
        Platform::DBusSecureStore paired(settings, kwalletd.bus().connect(QStringLiteral("paired-agent")), plasma5());
        ASSERT_TRUE(QCoro::waitFor(paired.set(QStringLiteral("s3cret"), account)));
        ASSERT_TRUE(kwalletd.sync(desktop));
    }
    kwalletd.bus().endStartedServices();
    ASSERT_TRUE(QTest::qWaitFor(
        [&desktop] {
            return !desktop.interface()->isServiceRegistered(QString::fromLatin1(KWalletKeychain::kwalletd5Service));
        },
        10000));

    // The next session: the agent reads before kwalletd5 has started.
    Platform::DBusSecureStore store(settings, kwalletd.bus().connect(QStringLiteral("agent")), plasma5());
    int opened = 0;
    store.whenOpened(&opened, [&opened] { ++opened; });
    QElapsedTimer waited;
    waited.start();
    QCoro::waitFor(store.load({account}, Prompt::never));
    EXPECT_GE(waited.elapsed(), startDelay.count());
    EXPECT_EQ(store.itemState(account), ItemState::unavailable);

    ASSERT_TRUE(kwalletd.logIn(desktop));
    EXPECT_TRUE(QTest::qWaitFor([&opened] { return opened > 0; }, 10000));
    QCoro::waitFor(store.load({account}, Prompt::never));
    EXPECT_EQ(store.itemState(account), ItemState::found);
    EXPECT_EQ(store.get(account), QStringLiteral("s3cret"));
}

// Debian's kwalletd5 also owns org.freedesktop.secrets, and its one collection
// answers locked while the wallet is open, so a search of it proves nothing.
// That Secret Service is the wallet itself, not a second keychain: a write, a
// read, a deletion and a read again give stored, found, deleted, not found.
TEST(KWalletKeychain, TheRealKWalletdAnsweringAsTheSecretServiceIsOneKeychain)
{
    if (QStandardPaths::findExecutable(QStringLiteral("kwalletd5")).isEmpty())
        GTEST_SKIP() << "kwalletd5 is not installed (scripts/setup installs it)";
    RealKWalletd kwalletd;
    ASSERT_TRUE(kwalletd.ready());
    const QDBusConnection desktop = kwalletd.bus().connect(QStringLiteral("desktop"));
    ASSERT_TRUE(kwalletd.restart(desktop));
    const QString secrets = QString::fromLatin1(Platform::SecretServiceItems::serviceName);
    ASSERT_EQ(desktop.interface()->serviceOwner(secrets).value(),
              desktop.interface()->serviceOwner(QString::fromLatin1(KWalletKeychain::kwalletd5Service)).value());

    Platform::FakeSettings settings;
    const auto store = [&](const char *name) {
        return std::make_unique<Platform::DBusSecureStore>(settings, kwalletd.bus().connect(QString::fromLatin1(name)),
                                                           plasma5());
    };
    const auto writer = store("writer");
    ASSERT_TRUE(QCoro::waitFor(writer->set(QStringLiteral("s3cret"), account)));
    EXPECT_TRUE(kwalletd.holds(desktop, account));

    const auto reader = store("reader");
    QCoro::waitFor(reader->load({account, otherAccount}, Prompt::never));
    EXPECT_EQ(reader->itemState(account), ItemState::found);
    EXPECT_EQ(reader->get(account), QStringLiteral("s3cret"));
    EXPECT_EQ(reader->itemState(otherAccount), ItemState::notFound);

    EXPECT_TRUE(QCoro::waitFor(reader->set(std::nullopt, account)));
    EXPECT_EQ(reader->itemState(account), ItemState::notFound);
    EXPECT_FALSE(kwalletd.holds(desktop, account));
    const auto again = store("again");
    QCoro::waitFor(again->load({account}, Prompt::never));
    EXPECT_EQ(again->itemState(account), ItemState::notFound);
}
