#include "fakekwalletd.h"
#include "privatebus.h"
#include "privatekeyring.h"

#include "Platform/fake/fakesettings.h"
#include "Platform/linux/keychain/dbussecurestore.h"
#include "Platform/linux/keychain/keychainchoice.h"
#include "Platform/linux/keychain/kwalletkeychain.h"
#include "Platform/linux/keychain/secretprompt.h"
#include "Platform/linux/keychain/secretserviceitems.h"
#include "Platform/linux/keychain/secretservicekeychain.h"
#include "Platform/linux/keychain/secretsession.h"
#include "base/settingskeys.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroTask>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>

using ItemState = Platform::SecureStore::ItemState;
using Prompt = Platform::SecureStore::Prompt;

namespace {

QString newAccount()
{
    return QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

// The test run starts a private, unlocked keyring (scripts/test-session);
// without one the store must fall back to "unavailable" and refused writes.
TEST(DBusSecureStore, WritesReadsAndDeletesThroughTheSecretService)
{
    const QString account = newAccount();
    Platform::FakeSettings settings;
    Platform::DBusSecureStore store(settings);
    QCoro::waitFor(store.load({account}, Prompt::never));
    EXPECT_EQ(store.get(account), std::nullopt);
    const ItemState before = store.itemState(account);

    const bool written = QCoro::waitFor(store.set(QStringLiteral("s3cret-ç"), account));
    if (!secretServiceRuns(QDBusConnection::sessionBus())) {
        // No keychain is not the same as an empty one.
        EXPECT_EQ(before, ItemState::unavailable);
        EXPECT_FALSE(written);
        EXPECT_EQ(store.get(account), std::nullopt);
        return;
    }
    EXPECT_EQ(before, ItemState::notFound);
    ASSERT_TRUE(written);
    EXPECT_EQ(store.get(account), QStringLiteral("s3cret-ç"));
    EXPECT_EQ(store.itemState(account), ItemState::found);

    Platform::DBusSecureStore restarted(settings);
    EXPECT_EQ(restarted.itemState(account), ItemState::unread);
    QCoro::waitFor(restarted.load({account}, Prompt::never));
    EXPECT_EQ(restarted.get(account), QStringLiteral("s3cret-ç"));
    EXPECT_EQ(restarted.itemState(account), ItemState::found);

    EXPECT_TRUE(QCoro::waitFor(restarted.set(std::nullopt, account)));
    EXPECT_EQ(restarted.get(account), std::nullopt);
    Platform::DBusSecureStore reread(settings);
    QCoro::waitFor(reread.load({account}, Prompt::never));
    EXPECT_EQ(reread.itemState(account), ItemState::notFound);
    // Deleting what is not there is no failure.
    EXPECT_TRUE(QCoro::waitFor(restarted.set(std::nullopt, account)));
}

// A locked keyring (autologin, fingerprint login) holds the item all the
// same: whether or not a prompt may be shown, the item is unavailable, never
// missing, and a prompt that cannot be shown is no wait. GNOME Keyring
// searches its locked collections: what none holds is not found.
TEST(DBusSecureStore, AnItemOfALockedKeyringIsUnavailableNotMissing)
{
    PrivateKeyring keyring;
    if (!keyring.runs())
        GTEST_SKIP() << "gnome-keyring-daemon does not run here";
    const QString account = newAccount();
    const QString missing = newAccount();
    const std::chrono::seconds promptWait{3};
    Platform::FakeSettings settings;
    Platform::DBusSecureStore writer(settings, keyring.connection(), gnome(), promptWait);
    ASSERT_TRUE(QCoro::waitFor(writer.set(QStringLiteral("kept"), account)));
    ASSERT_TRUE(keyring.lockCollectionOf(account));

    for (const Prompt prompt : {Prompt::never, Prompt::allowed}) {
        Platform::DBusSecureStore reader(settings, keyring.connection(), gnome(), promptWait);
        QElapsedTimer elapsed;
        elapsed.start();
        QCoro::waitFor(reader.load({account, missing}, prompt));
        EXPECT_LT(elapsed.elapsed(), 2 * std::chrono::milliseconds(promptWait).count());
        EXPECT_EQ(reader.itemState(account), ItemState::unavailable);
        EXPECT_EQ(reader.get(account), std::nullopt);
        EXPECT_EQ(reader.itemState(missing), ItemState::notFound);
    }
}

// GNOME Keyring 42 aborts when a client dismisses the unlock prompt it
// shows. A prompt nobody answers is left standing: the daemon lives on, the
// user is asked once, the item is unavailable meanwhile, and once the user
// unlocks the keyring elsewhere the keyring says so and the item is read
// without another prompt.
TEST(DBusSecureStore, AnUnansweredUnlockPromptStandsAndIsNeverShownTwice)
{
    FakeKeyringPrompter prompter;
    PrivateKeyring keyring(&prompter);
    if (!keyring.runs())
        GTEST_SKIP() << "gnome-keyring-daemon does not run here";
    const QString account = newAccount();
    Platform::FakeSettings settings;
    const std::chrono::milliseconds promptWait{500};
    ASSERT_TRUE(QCoro::waitFor(Platform::DBusSecureStore(settings, keyring.connection(), gnome(), promptWait)
                                   .set(QStringLiteral("kept"), account)));
    ASSERT_TRUE(keyring.lockCollectionOf(account));

    Platform::DBusSecureStore store(settings, keyring.connection(), gnome(), promptWait);
    int opened = 0;
    store.whenOpened(&opened, [&opened] { ++opened; });
    QCoro::waitFor(store.load({account}, Prompt::allowed));
    EXPECT_EQ(store.itemState(account), ItemState::unavailable);
    ASSERT_TRUE(QTest::qWaitFor([&prompter] { return prompter.shown == 1; }, 5000));

    // Long past the wait for the user: asked again, the store shows nothing new.
    for (int again = 0; again < 2; ++again) {
        QCoro::waitFor(store.load({account}, Prompt::allowed));
        EXPECT_EQ(store.itemState(account), ItemState::unavailable);
    }
    // A write needs the same unlock: it waits for the prompt that stands
    // rather than asking for another, and fails while it stands.
    EXPECT_FALSE(QCoro::waitFor(store.set(QStringLiteral("new"), account)));
    EXPECT_EQ(prompter.shown, 1);
    EXPECT_TRUE(keyring.runs());

    ASSERT_TRUE(keyring.unlockCollectionOf(account));
    ASSERT_TRUE(QTest::qWaitFor([&opened] { return opened > 0; }, 5000));
    QCoro::waitFor(store.load({account}, Prompt::allowed));
    EXPECT_EQ(store.get(account), QStringLiteral("kept"));
    EXPECT_EQ(prompter.shown, 1);

    // The user closes the prompt that still stands: nothing breaks either.
    prompter.closeAll();
    QCoro::waitFor(store.load({account}, Prompt::never));
    EXPECT_EQ(store.get(account), QStringLiteral("kept"));
    EXPECT_TRUE(keyring.runs());
}

// Signing in queues two writes; both meet a locked keyring, whose prompt the
// user cancels or never answers. Each write fails, and the same store goes
// on answering: a read tells the items unavailable, and once the keyring is
// open a write succeeds. The keyring lives on.
TEST(DBusSecureStore, ACancelledOrUnansweredPromptFailsTheWritesAndNothingElse)
{
    using User = FakeKeyringPrompter::User;
    for (const User user : {User::cancels, User::neverAnswers}) {
        SCOPED_TRACE(user == User::cancels ? "cancelled" : "never answered");
        FakeKeyringPrompter prompter(user);
        PrivateKeyring keyring(&prompter);
        if (!keyring.runs())
            GTEST_SKIP() << "gnome-keyring-daemon does not run here";
        const QString account = newAccount();
        const QString other = newAccount();
        Platform::FakeSettings settings;
        const std::chrono::milliseconds promptWait{800};
        Platform::DBusSecureStore store(settings, keyring.connection(), gnome(), promptWait);
        ASSERT_TRUE(QCoro::waitFor(store.set(QStringLiteral("kept"), account)));
        ASSERT_TRUE(keyring.lockCollectionOf(account));

        QElapsedTimer elapsed;
        elapsed.start();
        QCoro::Task<bool> first = store.set(QStringLiteral("token"), account);
        QCoro::Task<bool> second = store.set(QStringLiteral("refresh"), other);
        EXPECT_FALSE(QCoro::waitFor(std::move(first)));
        EXPECT_FALSE(QCoro::waitFor(std::move(second)));
        EXPECT_GE(prompter.shown, 1);
        // Cancel is the user's answer: nothing waits any longer.
        if (user == User::cancels) {
            EXPECT_LT(elapsed.elapsed(), promptWait.count());
        }
        EXPECT_EQ(store.get(account), QStringLiteral("kept"));

        QCoro::waitFor(store.load({account, other}, Prompt::never));
        EXPECT_EQ(store.itemState(account), ItemState::unavailable);
        EXPECT_FALSE(QCoro::waitFor(store.set(QStringLiteral("again"), account)));

        ASSERT_TRUE(keyring.unlockCollectionOf(account));
        EXPECT_TRUE(QCoro::waitFor(store.set(QStringLiteral("token"), account)));
        QCoro::waitFor(store.load({account}, Prompt::never));
        EXPECT_EQ(store.get(account), QStringLiteral("token"));
        EXPECT_TRUE(keyring.runs());
    }
}

// The keyring restarts while its unlock prompt stands: that prompt can never
// be answered, so the next unlock asks for a new one instead of waiting on it.
TEST(DBusSecureStore, AfterTheKeyringRestartsTheNextUnlockShowsANewPrompt)
{
    FakeKeyringPrompter prompter;
    PrivateKeyring keyring(&prompter);
    if (!keyring.runs())
        GTEST_SKIP() << "gnome-keyring-daemon does not run here";
    const QString account = newAccount();
    Platform::FakeSettings settings;
    const std::chrono::milliseconds promptWait{800};
    Platform::DBusSecureStore store(settings, keyring.connection(), gnome(), promptWait);
    ASSERT_TRUE(QCoro::waitFor(store.set(QStringLiteral("kept"), account)));
    ASSERT_TRUE(keyring.lockCollectionOf(account));
    EXPECT_FALSE(QCoro::waitFor(store.set(QStringLiteral("new"), account)));
    ASSERT_EQ(prompter.shown, 1);

    // The keyring that came up again may ask anew, once the store heard of it.
    int opened = 0;
    store.whenOpened(&opened, [&opened] { ++opened; });
    ASSERT_TRUE(keyring.restart());
    ASSERT_TRUE(QTest::qWaitFor([&opened] { return opened > 0; }, 5000));
    EXPECT_FALSE(QCoro::waitFor(store.set(QStringLiteral("new"), account)));
    EXPECT_EQ(prompter.shown, 2);
    EXPECT_TRUE(keyring.runs());
}

// Items stored before by the Qt keychain library are read, and a write
// replaces them in place: one item, laid out as before, holding the new value.
// Secrets travel encrypted between the service and this store.
TEST(SecretServiceKeychain, ReadsAndReplacesTheItemTheQtKeychainLibraryLeft)
{
    PrivateKeyring keyring;
    if (!keyring.runs())
        GTEST_SKIP() << "gnome-keyring-daemon does not run here";
    const QString account = newAccount();
    ASSERT_TRUE(keyring.storeAsTheQtKeychainLibraryDid(account, QStringLiteral("before-ç")));
    const QList<QDBusObjectPath> before = keyring.itemsOf(account);
    ASSERT_EQ(before.size(), 1);
    const QVariant label = keyring.property(before.first(), QStringLiteral("Label"));
    const QVariant attributes = keyring.property(before.first(), QStringLiteral("Attributes"));

    Platform::SecretServiceKeychain keychain(keyring.connection());
    const Platform::Keychain::Item read = QCoro::waitFor(keychain.read(account, Prompt::never));
    EXPECT_EQ(read.state, ItemState::found);
    EXPECT_EQ(read.value, QStringLiteral("before-ç"));

    ASSERT_TRUE(QCoro::waitFor(keychain.store(account, QStringLiteral("after"), Prompt::allowed)));
    const QList<QDBusObjectPath> after = keyring.itemsOf(account);
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(keyring.property(after.first(), QStringLiteral("Label")), label);
    using Attributes = QMap<QString, QString>;
    EXPECT_EQ(qdbus_cast<Attributes>(keyring.property(after.first(), QStringLiteral("Attributes"))),
              qdbus_cast<Attributes>(attributes));
    const Platform::SecretValue stored = keyring.secretOf(after.first());
    EXPECT_EQ(stored.value, QByteArray("after"));
    EXPECT_EQ(stored.contentType, QStringLiteral("text/plain"));
}

namespace {
// A collection of a Secret Service, locked or not.
class FakeCollection : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Secret.Collection")
    Q_PROPERTY(bool Locked READ isLocked CONSTANT)
public:
    bool isLocked() const { return locked; }
    bool locked = false;
};

// A Secret Service that answers a search as the test says (or never, as a
// hung daemon does), with two collections, and that offers the sessions the
// test lets it offer.
class FakeSecretService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Secret.Service")
    Q_PROPERTY(QList<QDBusObjectPath> Collections READ collections CONSTANT)
public:
    enum class Search { nothing, wrongType, never };

    bool serve(QDBusConnection connection)
    {
        m_connection = connection;
        return connection.registerObject(QString::fromLatin1(Platform::SecretServiceItems::servicePath), this,
                                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)
            && connection.registerObject(QStringLiteral("/org/freedesktop/secrets/collection/login"), &login,
                                         QDBusConnection::ExportAllProperties)
            && connection.registerObject(QStringLiteral("/org/freedesktop/secrets/collection/other"), &other,
                                         QDBusConnection::ExportAllProperties)
            && connection.registerService(secretService);
    }
    QList<QDBusObjectPath> collections() const
    {
        return {QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login")),
                QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/other"))};
    }

    Search search = Search::nothing;
    // The algorithms whose sessions it opens; any other is "not supported",
    // or a failure.
    QStringList algorithms;
    bool failsOtherwise = false;
    QStringList sessionsAsked;
    FakeCollection login;
    FakeCollection other;

public Q_SLOTS:
    void SearchItems(const QMap<QString, QString> &)
    {
        setDelayedReply(true);
        const QList<QDBusObjectPath> none;
        if (search == Search::nothing)
            m_connection.send(message().createReply({QVariant::fromValue(none), QVariant::fromValue(none)}));
        else if (search == Search::wrongType)
            m_connection.send(message().createReply({QVariant::fromValue(none), QStringLiteral("nothing")}));
    }
    void OpenSession(const QString &algorithm, const QDBusVariant &)
    {
        setDelayedReply(true);
        sessionsAsked.append(algorithm);
        if (!algorithms.contains(algorithm)) {
            m_connection.send(
                message().createErrorReply(failsOtherwise ? QStringLiteral("org.freedesktop.DBus.Error.Failed")
                                                          : QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                                           QStringLiteral("no")));
            return;
        }
        m_connection.send(message().createReply(
            {QVariant::fromValue(QDBusVariant(QString())),
             QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/session/s1")))}));
    }

private:
    QDBusConnection m_connection{QStringLiteral("unset")};
};

struct FakeServiceBus
{
    FakeServiceBus()
    {
        qDBusRegisterMetaType<QList<QDBusObjectPath>>();
        served = bus.isRunning() && service.serve(bus.connect(QStringLiteral("secret-service")));
        client = bus.connect(QStringLiteral("agent"));
    }
    PrivateBus bus;
    FakeSecretService service;
    QDBusConnection client{QStringLiteral("unset")};
    bool served = false;
};
} // namespace

// "Not found" only from a well-typed answer of a service that searched every
// collection: a hung service, a reply of another type, or an empty answer
// while a collection is locked (a service that does not search locked ones)
// leave the item unavailable.
TEST(SecretServiceKeychain, NotFoundOnlyFromASearchOfEveryCollection)
{
    using Search = FakeSecretService::Search;
    const struct
    {
        const char *what;
        Search search;
        bool locked;
        ItemState state;
    } cases[] = {
        {"an empty answer, every collection unlocked", Search::nothing, false, ItemState::notFound},
        {"an empty answer, a collection locked", Search::nothing, true, ItemState::unavailable},
        {"an answer of another type", Search::wrongType, false, ItemState::unavailable},
        {"no answer", Search::never, false, ItemState::unavailable},
    };
    for (const auto &check : cases) {
        SCOPED_TRACE(check.what);
        FakeServiceBus desktop;
        ASSERT_TRUE(desktop.served);
        desktop.service.search = check.search;
        desktop.service.other.locked = check.locked;
        Platform::SecretServiceKeychain keychain(desktop.client);
        QElapsedTimer elapsed;
        elapsed.start();
        for (const Prompt prompt : {Prompt::never, Prompt::allowed})
            EXPECT_EQ(QCoro::waitFor(keychain.read(newAccount(), prompt)).state, check.state);
        EXPECT_LT(elapsed.elapsed(), 10000);
    }
}

namespace {
// A Secret Service that is not GNOME Keyring, finds `found` items in
// unlocked collections, and lists `count` collections, each of which answers
// whether it is locked (it is not) after `lag`. It answers on a thread of its
// own, as another process would, so that its own work is not the reader's.
class CrowdedSecretService : public QDBusVirtualObject
{
    Q_OBJECT
public:
    CrowdedSecretService(int count, std::chrono::milliseconds lag, int found = 0)
        : m_count(count)
        , m_lag(lag)
        , m_found(found)
    {
    }

    bool serve(QDBusConnection connection)
    {
        return connection.registerVirtualObject(QString::fromLatin1(Platform::SecretServiceItems::servicePath), this,
                                                QDBusConnection::SubPath)
            && connection.registerService(secretService);
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QList<QDBusObjectPath> none;
        const QVariantList arguments = message.arguments();
        if (message.member() == u"SearchItems") {
            connection.send(message.createReply(
                {QVariant::fromValue(paths(m_found, "collection/c0/i")), QVariant::fromValue(none)}));
        } else if (message.member() == u"Get" && arguments.value(1).toString() == u"Collections") {
            connection.send(message.createReply(
                QVariant::fromValue(QDBusVariant(QVariant::fromValue(paths(m_count, "collection/c"))))));
        } else if (message.member() == u"Get" && arguments.value(1).toString() == u"Locked") {
            ++asked;
            const QDBusMessage reply = message.createReply(QVariant::fromValue(QDBusVariant(false)));
            QTimer::singleShot(m_lag, this, [connection, reply] { QDBusConnection(connection).send(reply); });
        } else {
            return false;
        }
        return true;
    }
    QString introspect(const QString &) const override { return {}; }

    std::atomic<int> asked = 0;

private:
    static QList<QDBusObjectPath> paths(int count, const char *stem)
    {
        QList<QDBusObjectPath> made;
        made.reserve(count);
        for (int index = 0; index < count; ++index)
            made.append(QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/%1%2").arg(stem).arg(index)));
        return made;
    }

    const int m_count;
    const std::chrono::milliseconds m_lag;
    const int m_found;
};
} // namespace

// A read or a deletion waits for the service until one deadline, however
// many calls it takes: a service listing a very large number of collections
// is not asked about each (an empty search of it tells nothing), and one
// whose every answer comes just within a call's limit is given up on at the
// deadline. Either leaves the item unavailable, and the deletion unproven.
TEST(SecretServiceKeychain, AReadOrADeletionEndsByItsDeadline)
{
    const std::chrono::milliseconds deadline{2000};
    const struct
    {
        int collections;
        std::chrono::milliseconds lag;
    } cases[] = {{200'000, std::chrono::milliseconds(0)}, {8, std::chrono::milliseconds(700)}};
    for (const auto &check : cases) {
        SCOPED_TRACE(check.collections);
        PrivateBus bus;
        ASSERT_TRUE(bus.isRunning());
        // Gone after its thread ended.
        CrowdedSecretService service(check.collections, check.lag);
        QThread own;
        own.start();
        const auto end = qScopeGuard([&own] {
            own.quit();
            own.wait();
        });
        service.moveToThread(&own);
        ASSERT_TRUE(service.serve(bus.connect(QStringLiteral("secret-service"))));
        Platform::SecretServiceKeychain keychain(bus.connect(QStringLiteral("agent")),
                                                 Platform::Keychain::defaultPromptWait, deadline);
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_EQ(QCoro::waitFor(keychain.read(newAccount(), Prompt::never)).state, ItemState::unavailable);
        EXPECT_LT(elapsed.elapsed(), deadline.count() + 1000);
        elapsed.restart();
        EXPECT_NE(QCoro::waitFor(keychain.remove(newAccount(), Prompt::allowed)), Platform::Keychain::Removal::done);
        EXPECT_LT(elapsed.elapsed(), deadline.count() + 1000);
        EXPECT_LE(service.asked, 2 * Platform::SecretServiceItems::collectionsAsked);
    }
}

// A service that lists 200,000 collections and finds 2,000 items: no list
// is read past a few entries.
TEST(SecretServiceItems, NoListOfTheServiceIsReadPastASmallBound)
{
    constexpr int many = 200'000;
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    CrowdedSecretService service(many, std::chrono::milliseconds(0), 2'000);
    QThread own;
    own.start();
    const auto end = qScopeGuard([&own] {
        own.quit();
        own.wait();
    });
    service.moveToThread(&own);
    ASSERT_TRUE(service.serve(bus.connect(QStringLiteral("secret-service"))));
    const Platform::SecretServiceItems items(bus.connect(QStringLiteral("agent")));
    const auto search = Platform::SecretServiceKeychain::searchAttributes(newAccount());

    const Platform::SecretServiceItems::Found found = QCoro::waitFor(items.find(search));
    EXPECT_EQ(found.presence, Platform::SecretServiceItems::Presence::unlocked);
    EXPECT_EQ(found.unlocked.size(), Platform::SecretServiceItems::itemsRead);
}

namespace {
// What a session opened on `bus` does with a secret: what it sends, what it
// reads back, and whether it reads a secret of another session.
struct SessionUse
{
    bool opened = false;
    QByteArray sent;
    std::optional<QString> readBack;
    std::optional<QString> readForeign;
};

QCoro::Task<SessionUse> useSession(QDBusConnection bus)
{
    const std::optional<Platform::SecretSession> session = co_await Platform::SecretSession::open(bus);
    SessionUse use;
    if (!session)
        co_return use;
    use.opened = true;
    const std::optional<Platform::SecretValue> sent = session->encrypt(QStringLiteral("clé"));
    if (!sent)
        co_return use;
    use.sent = sent->value;
    use.readBack = session->decrypt(*sent);
    use.readForeign
        = session->decrypt({QDBusObjectPath(QStringLiteral("/other")), {}, "x", QStringLiteral("text/plain")});
    co_return use;
}
} // namespace

// Secrets cross the bus in the clear only with a service that says it
// offers no encryption; a service that fails otherwise gets no session.
TEST(SecretSession, APlainSessionOnlyWhenTheServiceOffersNoEncryption)
{
    const QString encrypted = QStringLiteral("dh-ietf1024-sha256-aes128-cbc-pkcs7");
    const QString plain = QStringLiteral("plain");
    {
        FakeServiceBus desktop;
        ASSERT_TRUE(desktop.served);
        desktop.service.algorithms = {plain};
        const SessionUse use = QCoro::waitFor(useSession(desktop.client));
        ASSERT_TRUE(use.opened);
        EXPECT_EQ(desktop.service.sessionsAsked, (QStringList{encrypted, plain}));
        EXPECT_EQ(use.sent, QByteArray("cl\xc3\xa9"));
        EXPECT_EQ(use.readBack, QStringLiteral("clé"));
        EXPECT_EQ(use.readForeign, std::nullopt);
    }
    // A service that fails the encrypted session for another reason is not
    // asked for a plain one.
    FakeServiceBus failing;
    ASSERT_TRUE(failing.served);
    failing.service.algorithms = {plain};
    failing.service.failsOtherwise = true;
    EXPECT_FALSE(QCoro::waitFor(useSession(failing.client)).opened);
    EXPECT_EQ(failing.service.sessionsAsked, QStringList{encrypted});
}

namespace {
// A prompt of the Secret Service as the user answers it: shown by Prompt(),
// its answer sent as the Completed signal, before or after the call's reply,
// or never.
class FakeSecretPrompt : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Secret.Prompt")
public:
    enum class User { completes, dismisses, answersBeforeTheReply, neverAnswers };
    static constexpr const char *path = "/org/freedesktop/secrets/prompt/u1";

    FakeSecretPrompt(QDBusConnection connection, User user)
        : m_connection(std::move(connection))
        , m_user(user)
    {
    }

    int dismissals = 0;

public Q_SLOTS:
    void Prompt(const QString &)
    {
        if (m_user == User::answersBeforeTheReply)
            complete(false);
        else if (m_user != User::neverAnswers)
            QTimer::singleShot(10, this, [this] { complete(m_user == User::dismisses); });
    }
    void Dismiss() { ++dismissals; }

private:
    void complete(bool dismissed)
    {
        QDBusMessage completed = QDBusMessage::createSignal(
            QString::fromLatin1(path), QStringLiteral("org.freedesktop.Secret.Prompt"), QStringLiteral("Completed"));
        completed << dismissed << QVariant::fromValue(QDBusVariant(QString()));
        m_connection.send(completed);
    }

    QDBusConnection m_connection;
    const User m_user;
};
} // namespace

// A prompt is shown and the user's answer told, whenever it comes; this side
// never dismisses it.
TEST(SecretPrompt, TellsTheUsersAnswerAndNeverDismissesThePrompt)
{
    using User = FakeSecretPrompt::User;
    const struct
    {
        User user;
        std::optional<bool> completed;
    } cases[] = {
        {User::completes, true},
        {User::answersBeforeTheReply, true},
        {User::dismisses, false},
        {User::neverAnswers, std::nullopt},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(int(test.user));
        PrivateBus bus;
        ASSERT_TRUE(bus.isRunning());
        QDBusConnection serviceSide = bus.connect(QStringLiteral("prompt-service"));
        FakeSecretPrompt prompt(serviceSide, test.user);
        ASSERT_TRUE(serviceSide.registerObject(QString::fromLatin1(FakeSecretPrompt::path), &prompt,
                                               QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(serviceSide.registerService(secretService));

        Platform::SecretPrompt shown(bus.connect(QStringLiteral("prompt-client")),
                                     QDBusObjectPath(QString::fromLatin1(FakeSecretPrompt::path)));
        std::optional<bool> answer;
        QObject::connect(&shown, &Platform::SecretPrompt::answered, [&answer](bool completed) { answer = completed; });
        EXPECT_TRUE(QCoro::waitFor(shown.show()));
        if (test.completed) {
            EXPECT_TRUE(QTest::qWaitFor([&answer] { return answer.has_value(); }, 5000));
        }
        EXPECT_EQ(answer, test.completed);
        EXPECT_EQ(prompt.dismissals, 0);
    }
}

TEST(KeychainChoice, ThePlasmaReleaseIsToldFromTheDesktopsVariables)
{
    const struct
    {
        QStringList variables;
        int plasma;
    } cases[] = {
        {{"XDG_CURRENT_DESKTOP=KDE", "KDE_SESSION_VERSION=5"}, 5},
        {{"XDG_CURRENT_DESKTOP=KDE", "KDE_SESSION_VERSION=6"}, 6},
        {{"XDG_CURRENT_DESKTOP=KDE", "KDE_SESSION_VERSION=4"}, 0},
        {{"XDG_CURRENT_DESKTOP=GNOME", "KDE_FULL_SESSION=true", "KDE_SESSION_VERSION=5"}, 0},
        {{"XDG_CURRENT_DESKTOP=ubuntu:GNOME", "DESKTOP_SESSION=kde", "KDE_SESSION_VERSION=5"}, 5},
        {{"DESKTOP_SESSION=plasma", "KDE_SESSION_VERSION=6"}, 6},
        {{"DESKTOP_SESSION=gnome", "KDE_FULL_SESSION=true", "KDE_SESSION_VERSION=5"}, 0},
        {{"DESKTOP_SESSION=xfce", "KDE_FULL_SESSION=true", "KDE_SESSION_VERSION=5"}, 0},
        {{"GNOME_DESKTOP_SESSION_ID=this-is-deprecated", "KDE_FULL_SESSION=true", "KDE_SESSION_VERSION=5"}, 0},
        {{"KDE_FULL_SESSION=true", "KDE_SESSION_VERSION=5"}, 5},
        {{"KDE_SESSION_VERSION=5"}, 0},
        {{}, 0},
    };
    for (const auto &test : cases) {
        QProcessEnvironment environment;
        for (const QString &variable : test.variables)
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        EXPECT_EQ(Platform::plasmaVersion(environment), test.plasma) << test.variables.join(u' ').toStdString();
    }
}

// On Plasma the wallet is looked in first, then the Secret Service. The item
// is "not found" only when a keychain said so and no other that is there
// (or that took the items last) failed to answer.
TEST(DBusSecureStore, AnItemIsNotFoundOnlyWhenNoKeychainThatMayHoldItFailsToAnswer)
{
    QProcessEnvironment plasma;
    plasma.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    plasma.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5"));
    const QString kwalletd5 = QString::fromLatin1(Platform::KWalletKeychain::kwalletd5Service);
    const std::chrono::seconds wait{2};
    const QString account = newAccount();

    // Nothing answers: no keychain is not an empty one.
    {
        PrivateBus bus;
        ASSERT_TRUE(bus.isRunning());
        Platform::FakeSettings settings;
        Platform::DBusSecureStore store(settings, bus.connect(QStringLiteral("agent")), plasma, wait);
        QCoro::waitFor(store.load({account}, Prompt::never));
        EXPECT_EQ(store.itemState(account), ItemState::unavailable);
        EXPECT_FALSE(QCoro::waitFor(store.set(QStringLiteral("x"), account)));
    }
    // The wallet holds it, the Secret Service does not: found.
    {
        FakeServiceBus desktop;
        ASSERT_TRUE(desktop.served);
        FakeKWalletd kwalletd;
        ASSERT_TRUE(kwalletd.serve(desktop.bus.connect(QStringLiteral("kwalletd"))));
        kwalletd.put(QString::fromLatin1(FakeKWalletd::walletName), QStringLiteral("com.carmadel.mac.auth"), account,
                     {FakeKWalletd::password, "from-the-wallet"});
        Platform::FakeSettings settings;
        Platform::DBusSecureStore store(settings, desktop.client, plasma, wait);
        QCoro::waitFor(store.load({account}, Prompt::never));
        EXPECT_EQ(store.itemState(account), ItemState::unavailable);
        QCoro::waitFor(store.load({account}, Prompt::allowed));
        EXPECT_EQ(store.get(account), QStringLiteral("from-the-wallet"));

        // A new item goes to the wallet, and the settings keep where.
        const QString added = newAccount();
        ASSERT_TRUE(QCoro::waitFor(store.set(QStringLiteral("new"), added)));
        EXPECT_TRUE(kwalletd.entry(QString::fromLatin1(FakeKWalletd::walletName),
                                   QStringLiteral("com.carmadel.mac.auth"), added));
        EXPECT_EQ(settings.string(SettingsKeys::keychainService), kwalletd5);
    }
    // The Secret Service answers "not found", the wallet that took the items
    // last is not there (yet): unavailable, on Plasma and elsewhere.
    for (const QProcessEnvironment &environment : {plasma, gnome()}) {
        FakeServiceBus desktop;
        ASSERT_TRUE(desktop.served);
        Platform::FakeSettings settings;
        Platform::DBusSecureStore store(settings, desktop.client, environment, wait);
        QCoro::waitFor(store.load({account}, Prompt::allowed));
        EXPECT_EQ(store.itemState(account), ItemState::notFound);
        settings.setString(SettingsKeys::keychainService, kwalletd5);
        Platform::DBusSecureStore expecting(settings, desktop.client, environment, wait);
        QCoro::waitFor(expecting.load({account}, Prompt::allowed));
        EXPECT_EQ(expecting.itemState(account), ItemState::unavailable);
    }
}

// On Plasma a deletion goes to the wallet and to a Secret Service that cannot
// search its locked collections (one is locked, and it finds nothing). Its
// empty search refuses nothing once the wallet deleted the item, unless it is
// where the items were written last; either way what the wallet deleted is no
// longer kept.
TEST(DBusSecureStore, AnEmptySearchOfLockedCollectionsRefusesNoDeletionTheWalletMade)
{
    QProcessEnvironment plasma;
    plasma.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    plasma.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5"));
    const QString wallet = QString::fromLatin1(FakeKWalletd::walletName);
    const QString folder = QStringLiteral("com.carmadel.mac.auth");
    for (const bool writtenToTheService : {false, true}) {
        SCOPED_TRACE(writtenToTheService ? "the service took the items last" : "the wallet took them");
        FakeServiceBus desktop;
        ASSERT_TRUE(desktop.served);
        desktop.service.other.locked = true;
        FakeKWalletd kwalletd;
        ASSERT_TRUE(kwalletd.serve(desktop.bus.connect(QStringLiteral("kwalletd"))));
        const QString account = newAccount();
        kwalletd.put(wallet, folder, account, {FakeKWalletd::password, "s3cret"});
        // The user's wallet is open.
        ASSERT_TRUE(FakeKWalletd::openFor(desktop.bus.connect(QStringLiteral("session")), wallet));
        Platform::FakeSettings settings;
        if (writtenToTheService)
            settings.setString(SettingsKeys::keychainService, secretService);
        Platform::DBusSecureStore store(settings, desktop.client, plasma, std::chrono::seconds(2));
        QCoro::waitFor(store.load({account}, Prompt::never));
        ASSERT_EQ(store.get(account), QStringLiteral("s3cret"));

        EXPECT_EQ(QCoro::waitFor(store.set(std::nullopt, account)), !writtenToTheService);
        EXPECT_FALSE(kwalletd.entry(wallet, folder, account));
        EXPECT_EQ(store.get(account), std::nullopt);
        EXPECT_EQ(store.itemState(account), writtenToTheService ? ItemState::unavailable : ItemState::notFound);
    }
}

#include "securestoretest.moc"
