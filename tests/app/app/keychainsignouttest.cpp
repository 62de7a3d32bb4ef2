// A parent signs out on a computer whose keychain is one of the desktop's
// real daemons on a private bus: Plasma's wallet, which also answers as the
// Secret Service, or GNOME Keyring with a prompter of the test's own.
#include "parentappharness.h"

#include "platform/privatekeyring.h"
#include "platform/realkwalletd.h"

#include "Platform/fake/fakesettings.h"
#include "Platform/linux/keychain/dbussecurestore.h"
#include "base/settingskeys.h"
#include "texts/mactext.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

using Prompt = Platform::SecureStore::Prompt;

const QString accessAccount = SettingsKeys::accessTokenAccount;
const QString refreshAccount = SettingsKeys::refreshTokenAccount;

// The keychain of the console, counting the deletions asked of it.
class CountingStore final : public Platform::SecureStore
{
public:
    explicit CountingStore(Platform::SecureStore &keychain)
        : m_keychain(keychain)
    {
    }

    QCoro::Task<> load(QStringList accounts, Prompt prompt) override
    {
        co_await m_keychain.load(std::move(accounts), prompt);
    }
    std::optional<QString> get(const QString &account) const override { return m_keychain.get(account); }
    ItemState itemState(const QString &account) const override { return m_keychain.itemState(account); }
    QCoro::Task<bool> write(std::optional<QString> value, QString account, Prompt prompt) override
    {
        if (!value)
            ++deletions;
        co_return co_await m_keychain.write(std::move(value), std::move(account), prompt);
    }
    void whenOpened(const void *listener, std::function<void()> opened) override
    {
        m_keychain.whenOpened(listener, std::move(opened));
    }

    int deletions = 0;

private:
    Platform::SecureStore &m_keychain;
};

QProcessEnvironment plasma5()
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    environment.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5"));
    return environment;
}

bool noticeShown(const ParentHarness &harness)
{
    return harness.notifier.posted().contains(Platform::FakeNotifier::Posted{
        QStringLiteral("signin-kept"), MacText::t(QStringLiteral("parent.signin_kept_title")),
        MacText::t(QStringLiteral("parent.signin_kept_body")), Platform::Notifier::Sound::none});
}

} // namespace

// kwalletd5 also owns org.freedesktop.secrets: the sign-out deletes both
// tokens from the wallet, once each, and nothing is tried again later.
TEST(KeychainSignOut, WithPlasmasWalletBothTokensAreDeletedOnce)
{
    if (QStandardPaths::findExecutable(QStringLiteral("kwalletd5")).isEmpty())
        GTEST_SKIP() << "kwalletd5 is not installed (scripts/setup installs it)";
    RealKWalletd kwalletd;
    ASSERT_TRUE(kwalletd.ready());
    const QDBusConnection desktop = kwalletd.bus().connect(QStringLiteral("desktop"));
    ASSERT_TRUE(kwalletd.restart(desktop));
    Platform::FakeSettings keychainSettings;
    Platform::DBusSecureStore wallet(keychainSettings, kwalletd.bus().connect(QStringLiteral("agent")), plasma5());
    CountingStore keychain(wallet);

    ParentAppHarness harness;
    harness.keychain = &keychain;
    harness.settings.setBoolean(SettingsKeys::rememberSession, true);
    AppModel &model = harness.makeApp();
    harness.signIn();
    harness.waitUntil([&] { return !harness.settings.contains(SettingsKeys::parentTokensVoid); }, "tokens stored");
    ASSERT_TRUE(kwalletd.holds(desktop, accessAccount) && kwalletd.holds(desktop, refreshAccount));

    model.logout();
    harness.waitUntil(
        [&] { return keychain.deletions == 2 && !harness.settings.contains(SettingsKeys::parentTokensVoid); },
        "tokens deleted");
    harness.time.advance(2 * 60 * 60);
    harness.settle();
    EXPECT_EQ(keychain.deletions, 2);
    EXPECT_FALSE(kwalletd.holds(desktop, accessAccount));
    EXPECT_FALSE(kwalletd.holds(desktop, refreshAccount));
    EXPECT_FALSE(noticeShown(harness));
}

// The keyring is locked at sign-out and the parent cancels its prompt: they
// are told that the sign-in is still stored and how to remove it, and no
// prompt comes again, however long nothing changes. Once the keyring is
// unlocked the tokens go, without a prompt.
TEST(KeychainSignOut, ACancelledPromptIsNotAskedAgainAndTheTokensGoWhenTheKeyringOpens)
{
    FakeKeyringPrompter prompter(FakeKeyringPrompter::User::cancels);
    PrivateKeyring keyring(&prompter);
    if (!keyring.runs())
        GTEST_SKIP() << "gnome-keyring-daemon does not run here";
    Platform::FakeSettings keychainSettings;
    Platform::DBusSecureStore store(keychainSettings, keyring.connection(), gnome(), std::chrono::seconds(5));
    CountingStore keychain(store);

    ParentAppHarness harness;
    harness.keychain = &keychain;
    harness.settings.setBoolean(SettingsKeys::rememberSession, true);
    AppModel &model = harness.makeApp();
    harness.signIn();
    harness.waitUntil([&] { return !harness.settings.contains(SettingsKeys::parentTokensVoid); }, "tokens stored");
    ASSERT_TRUE(keyring.lockCollectionOf(accessAccount));

    model.logout();
    harness.waitUntil([&] { return noticeShown(harness); }, "notice shown");
    EXPECT_EQ(harness.controller->banner(), MacText::t(QStringLiteral("parent.signin_kept_body")));
    harness.settle();
    EXPECT_EQ(prompter.shown, 1);

    for (int minute = 0; minute < 3 * 60; ++minute)
        harness.time.advance(60);
    harness.settle();
    EXPECT_EQ(prompter.shown, 1);
    EXPECT_FALSE(keyring.collectionsOf(accessAccount).isEmpty());
    EXPECT_FALSE(keyring.collectionsOf(refreshAccount).isEmpty());
    EXPECT_TRUE(harness.settings.contains(SettingsKeys::parentTokensVoid));

    ASSERT_TRUE(keyring.unlockCollectionOf(accessAccount));
    harness.waitUntil(
        [&] {
            return keyring.collectionsOf(accessAccount).isEmpty() && keyring.collectionsOf(refreshAccount).isEmpty();
        },
        "tokens deleted");
    harness.waitUntil([&] { return !harness.settings.contains(SettingsKeys::parentTokensVoid); }, "void ended");
    EXPECT_EQ(prompter.shown, 1);
    EXPECT_EQ(harness.notifier.posted().size(), 1);
}
