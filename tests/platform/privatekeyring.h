#pragma once

#include "privatebus.h"

#include "Platform/linux/keychain/secretserviceitems.h"
#include "Platform/linux/keychain/secretservicekeychain.h"
#include "Platform/linux/keychain/secretsession.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <utility>

inline const QString secretService = QString::fromLatin1(Platform::SecretServiceItems::serviceName);

inline bool secretServiceRuns(const QDBusConnection &bus)
{
    return bus.isConnected() && bus.interface()->isServiceRegistered(secretService);
}

inline QProcessEnvironment gnome()
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    return environment;
}

// The system prompter of a desktop as GNOME Keyring asks it to show a
// prompt, on the test's private bus: it takes the prompt and counts it. Its
// user lets the prompt stand, unanswered, until the test closes it, or
// presses Cancel as soon as the prompt shows.
class FakeKeyringPrompter : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.keyring.internal.Prompter")
public:
    enum class User { neverAnswers, cancels };

    explicit FakeKeyringPrompter(User user = User::neverAnswers)
        : m_user(user)
    {
    }

    bool serve(QDBusConnection connection)
    {
        m_connection = connection;
        return connection.registerObject(QStringLiteral("/org/gnome/keyring/Prompter"), this,
                                         QDBusConnection::ExportAllSlots)
            && connection.registerService(QStringLiteral("org.gnome.keyring.SystemPrompter"))
            && connection.registerService(QStringLiteral("org.gnome.keyring.PrivatePrompter"));
    }

    // The user closes the prompts that stand.
    void closeAll()
    {
        for (const auto &[client, callback] : std::exchange(m_standing, {}))
            m_connection.call(callbackCall(client, callback, QStringLiteral("PromptDone")));
    }

    int shown = 0;

public Q_SLOTS:
    void BeginPrompting(const QDBusObjectPath &callback)
    {
        ++shown;
        m_standing.append({message().service(), callback});
        // The prompter tells the prompt's maker when it is ready for the
        // question; after this call's reply, as a prompter does.
        if (m_user == User::cancels)
            ready(message().service(), callback, QString());
    }
    void PerformPrompt(const QDBusObjectPath &callback, const QString &, const QVariantMap &, const QString &)
    {
        if (m_user == User::cancels)
            ready(message().service(), callback, QStringLiteral("no"));
    }
    void StopPrompting(const QDBusObjectPath &callback)
    {
        m_standing.removeIf([&callback](const auto &standing) { return standing.second == callback; });
    }

private:
    static QDBusMessage callbackCall(const QString &client, const QDBusObjectPath &callback, const QString &method)
    {
        return QDBusMessage::createMethodCall(client, callback.path(),
                                              QStringLiteral("org.gnome.keyring.internal.Prompter.Callback"), method);
    }

    // Answers "no" to a question, the user's Cancel; "" says that the prompt
    // is ready for one. The secret exchange is left out: no secret is given.
    void ready(const QString &client, const QDBusObjectPath &callback, const QString &reply)
    {
        QDBusMessage call = callbackCall(client, callback, QStringLiteral("PromptReady"));
        call << reply << QVariantMap() << QString();
        QTimer::singleShot(0, this, [this, call] { m_connection.asyncCall(call); });
    }

    const User m_user;
    QDBusConnection m_connection{QStringLiteral("unset")};
    QList<std::pair<QString, QDBusObjectPath>> m_standing;
};

// A keyring of this test's own: gnome-keyring-daemon on a private session
// bus, unlocked with a password; with the test's prompter, or with none (as
// on a desktop that cannot show a prompt).
class PrivateKeyring
{
public:
    static constexpr const char *password = "carmadel-tests";

    explicit PrivateKeyring(FakeKeyringPrompter *prompter = nullptr)
    {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        qDBusRegisterMetaType<QList<QDBusObjectPath>>();
        qDBusRegisterMetaType<Platform::SecretValue>();
        if (!m_bus.isRunning() || !m_home.isValid())
            return;
        if (prompter && !prompter->serve(m_bus.connect(QStringLiteral("prompter"))))
            return;
        m_connection = m_bus.connect(QStringLiteral("keyring-test"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path());
        m_daemon.setProcessEnvironment(environment);
        m_started = start(true);
    }
    ~PrivateKeyring()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(10000);
    }

    // The daemon stops and starts again, as after a crash or an update, with
    // the keyring it keeps on disk locked.
    bool restart()
    {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(10000)
            || !QTest::qWaitFor([this] { return !secretServiceRuns(m_connection); }, 10000))
            return false;
        m_started = start(false);
        return runs();
    }

    bool runs() const { return m_started && m_daemon.state() == QProcess::Running && secretServiceRuns(m_connection); }
    QDBusConnection connection() const { return m_connection; }

    // The collections that hold the item of `account`.
    QList<QDBusObjectPath> collectionsOf(const QString &account)
    {
        QDBusMessage search = serviceCall(QStringLiteral("SearchItems"));
        search << QVariant::fromValue(Platform::SecretServiceKeychain::searchAttributes(account));
        const QDBusMessage found = m_connection.call(search);
        QList<QDBusObjectPath> collections;
        if (found.type() != QDBusMessage::ReplyMessage)
            return collections;
        for (int list = 0; list < 2; ++list) {
            for (const QDBusObjectPath &item : qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(list)))
                collections.append(QDBusObjectPath(item.path().section(u'/', 0, -2)));
        }
        return collections;
    }

    // Locks every collection that holds the item, through the service's own
    // Lock call, which needs no prompt.
    bool lockCollectionOf(const QString &account)
    {
        const QList<QDBusObjectPath> collections = collectionsOf(account);
        if (collections.isEmpty())
            return false;
        QDBusMessage lock = serviceCall(QStringLiteral("Lock"));
        lock << QVariant::fromValue(collections);
        return m_connection.call(lock).type() == QDBusMessage::ReplyMessage;
    }

    // The user unlocks the collection elsewhere (another application's
    // prompt, the login): through the daemon's own interface, with the
    // password, without a prompt.
    bool unlockCollectionOf(const QString &account)
    {
        const QList<QDBusObjectPath> collections = collectionsOf(account);
        if (collections.isEmpty())
            return false;
        QDBusMessage unlock = QDBusMessage::createMethodCall(
            secretService, QString::fromLatin1(Platform::SecretServiceItems::servicePath),
            QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
            QStringLiteral("UnlockWithMasterPassword"));
        unlock << QVariant::fromValue(collections.first())
               << QVariant::fromValue(
                      Platform::SecretValue{plainSession(), {}, QByteArray(password), QStringLiteral("text/plain")});
        return m_connection.call(unlock).type() == QDBusMessage::ReplyMessage;
    }

    // What the Qt keychain library stored for a text item (read off a real
    // keyring): its label, its attributes and a text/plain secret, in the
    // default collection.
    bool storeAsTheQtKeychainLibraryDid(const QString &account, const QString &value)
    {
        const QVariantMap properties{
            {QStringLiteral("org.freedesktop.Secret.Item.Label"), QStringLiteral("com.carmadel.mac.auth")},
            {QStringLiteral("org.freedesktop.Secret.Item.Attributes"),
             QVariant::fromValue(
                 QMap<QString, QString>{{QStringLiteral("server"), QStringLiteral("com.carmadel.mac.auth")},
                                        {QStringLiteral("type"), QStringLiteral("plaintext")},
                                        {QStringLiteral("user"), account},
                                        {QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain")}})},
        };
        const Platform::SecretValue secret{plainSession(), {}, value.toUtf8(), QStringLiteral("text/plain")};
        QDBusMessage create = QDBusMessage::createMethodCall(
            secretService, QStringLiteral("/org/freedesktop/secrets/aliases/default"),
            QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("CreateItem"));
        create << properties << QVariant::fromValue(secret) << false;
        return m_connection.call(create).type() == QDBusMessage::ReplyMessage;
    }

    QList<QDBusObjectPath> itemsOf(const QString &account)
    {
        QDBusMessage search = serviceCall(QStringLiteral("SearchItems"));
        search << QVariant::fromValue(Platform::SecretServiceKeychain::searchAttributes(account));
        const QDBusMessage found = m_connection.call(search);
        return found.type() == QDBusMessage::ReplyMessage ? qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0))
                                                          : QList<QDBusObjectPath>();
    }

    QVariant property(const QDBusObjectPath &item, const QString &name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(
            secretService, item.path(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.Secret.Item") << name;
        const QDBusMessage reply = m_connection.call(get);
        return reply.type() == QDBusMessage::ReplyMessage
            ? qvariant_cast<QDBusVariant>(reply.arguments().at(0)).variant()
            : QVariant();
    }

    // The secret as any client reads it, through a session without encryption.
    Platform::SecretValue secretOf(const QDBusObjectPath &item)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(
            secretService, item.path(), QStringLiteral("org.freedesktop.Secret.Item"), QStringLiteral("GetSecret"));
        get << QVariant::fromValue(plainSession());
        const QDBusMessage reply = m_connection.call(get);
        return reply.type() == QDBusMessage::ReplyMessage ? qdbus_cast<Platform::SecretValue>(reply.arguments().at(0))
                                                          : Platform::SecretValue();
    }

private:
    // With the password on its input the daemon unlocks the login keyring
    // (and makes it, the first time).
    bool start(bool unlocked)
    {
        QStringList arguments{QStringLiteral("--foreground"), QStringLiteral("--components=secrets")};
        if (unlocked)
            arguments.append(QStringLiteral("--unlock"));
        m_daemon.start(QStringLiteral("gnome-keyring-daemon"), arguments);
        if (unlocked)
            m_daemon.write(password);
        m_daemon.closeWriteChannel();
        // The daemon is another process: its name shows when it is ready.
        return QTest::qWaitFor([this] { return secretServiceRuns(m_connection); }, 20000);
    }

    QDBusObjectPath plainSession()
    {
        QDBusMessage open = serviceCall(QStringLiteral("OpenSession"));
        open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
        const QDBusMessage reply = m_connection.call(open);
        return reply.type() == QDBusMessage::ReplyMessage ? qvariant_cast<QDBusObjectPath>(reply.arguments().at(1))
                                                          : QDBusObjectPath();
    }

    static QDBusMessage serviceCall(const QString &method)
    {
        return QDBusMessage::createMethodCall(
            secretService, QString::fromLatin1(Platform::SecretServiceItems::servicePath),
            QString::fromLatin1(Platform::SecretServiceItems::serviceInterface), method);
    }

    PrivateBus m_bus;
    QTemporaryDir m_home;
    QDBusConnection m_connection{QString()};
    QProcess m_daemon;
    bool m_started = false;
};
