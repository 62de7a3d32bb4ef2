#include "Platform/linux/keychain/kwalletkeychain.h"
#include "Platform/fake/fakesettings.h"
#include "Platform/linux/keychain/dbussecurestore.h"
#include "base/settingskeys.h"
#include "fakekwalletd.h"
#include "privatebus.h"

#include <QCoro/QCoroTask>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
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
    return QCoro::waitFor(keychain.write(account, std::move(value)));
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

    // Waits long enough for any answer, unless a test shortens the wait for the user.
    std::unique_ptr<KWalletKeychain> keychain(std::chrono::milliseconds promptWait = 20s) const
    {
        return std::make_unique<KWalletKeychain>(agent, QString::fromLatin1(KWalletKeychain::kwalletd5Service),
                                                 QString::fromLatin1(KWalletKeychain::kwalletd5Path), promptWait, 20s);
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
// Debian's kwalletd5 on a private bus that starts it, as Plasma's session bus
// does, on the first call to its name, and only after `startDelay` (kwalletd
// takes about half a second on an idle machine, far longer on a busy one).
// Its wallet lives in a folder of the test's own; the login opens it with the
// user's password hash, as pam_kwallet does, so no dialog is ever shown.
class RealKWalletd
{
public:
    explicit RealKWalletd(std::chrono::milliseconds startDelay)
        : m_bus({{QString::fromLatin1(KWalletKeychain::kwalletd5Service), command(startDelay)}})
    {
    }

    bool ready() const { return m_bus.isRunning() && m_configured; }
    PrivateBus &bus() { return m_bus; }

    // The login opens the wallet (creating it when there is none).
    bool logIn(QDBusConnection connection) const
    {
        const QDBusMessage request = method(QStringLiteral("pamOpen"),
                                            {QString::fromLatin1(FakeKWalletd::walletName), QByteArray(56, 'k'), 0});
        return connection.call(request, QDBus::Block, 30000).type() == QDBusMessage::ReplyMessage;
    }

    // Writes the open wallet to its file now rather than a few seconds later.
    bool sync(QDBusConnection connection) const
    {
        const QDBusMessage opened = connection.call(
            method(QStringLiteral("open"), {QString::fromLatin1(FakeKWalletd::walletName), qlonglong(0), folder}));
        if (opened.type() != QDBusMessage::ReplyMessage)
            return false;
        return connection.call(method(QStringLiteral("sync"), {opened.arguments().value(0), folder})).type()
            == QDBusMessage::ReplyMessage;
    }

private:
    static QDBusMessage method(const QString &name, const QVariantList &arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(KWalletKeychain::kwalletd5Service),
                                                           QString::fromLatin1(KWalletKeychain::kwalletd5Path),
                                                           QString::fromLatin1(KWalletKeychain::interfaceName), name);
        call.setArguments(arguments);
        return call;
    }

    QString command(std::chrono::milliseconds startDelay)
    {
        const QDir home(m_home.path());
        m_configured = home.mkpath(QStringLiteral("config")) && home.mkpath(QStringLiteral("data"))
            && home.mkpath(QStringLiteral("runtime"));
        QFile config(home.filePath(QStringLiteral("config/kwalletrc")));
        m_configured = m_configured && config.open(QIODevice::WriteOnly)
            && config.write("[Wallet]\nFirst Use=false\nPrompt on Open=false\nClose When Idle=false\n") > 0;
        return QStringLiteral("env XDG_CONFIG_HOME='%1/config' XDG_DATA_HOME='%1/data' XDG_RUNTIME_DIR='%1/runtime' "
                              "QT_QPA_PLATFORM=offscreen sh -c 'sleep %2 && exec kwalletd5' 2>/dev/null")
            .arg(m_home.path(), QString::number(double(startDelay.count()) / 1000));
    }

    QTemporaryDir m_home;
    bool m_configured = false;
    PrivateBus m_bus;
};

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
    store.whenOpened([&opened] { ++opened; });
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
