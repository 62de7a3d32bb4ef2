#pragma once

#include "privatebus.h"

#include "Platform/linux/keychain/kwalletkeychain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

// Debian's kwalletd5 on a private bus that starts it, as Plasma's session bus
// does, on the first call to its name, and only after `startDelay` (kwalletd
// takes about half a second on an idle machine, far longer on a busy one).
// Its wallet lives in a folder of the test's own; the login opens it with the
// user's password hash, as pam_kwallet does, so no dialog is ever shown.
class RealKWalletd
{
public:
    static constexpr const char *walletName = "kdewallet";

    explicit RealKWalletd(std::chrono::milliseconds startDelay = std::chrono::milliseconds(0))
        : m_bus({{QString::fromLatin1(Platform::KWalletKeychain::kwalletd5Service), command(startDelay)}})
    {
    }

    bool ready() const { return m_bus.isRunning() && m_configured; }
    PrivateBus &bus() { return m_bus; }

    // The login opens the wallet (creating it when there is none).
    bool logIn(QDBusConnection connection) const
    {
        const QDBusMessage request
            = method(QStringLiteral("pamOpen"), {QString::fromLatin1(walletName), QByteArray(56, 'k'), 0});
        return connection.call(request, QDBus::Block, 30000).type() == QDBusMessage::ReplyMessage;
    }

    // The wallet's file is written and the daemon ends, as when the session
    // ends; the next call starts it again, its own Secret Service listing the
    // wallet as a collection (one that answers locked, open or not), and the
    // login opens the wallet again.
    bool restart(QDBusConnection connection)
    {
        if (!logIn(connection) || !sync(connection))
            return false;
        m_bus.endStartedServices();
        const QString daemon = QString::fromLatin1(Platform::KWalletKeychain::kwalletd5Service);
        return QTest::qWaitFor([&] { return !connection.interface()->isServiceRegistered(daemon); }, 10000)
            && logIn(connection);
    }

    // Whether the wallet holds an entry for `account` where the items are.
    bool holds(QDBusConnection connection, const QString &account) const
    {
        const QDBusMessage opened = connection.call(
            method(QStringLiteral("open"), {QString::fromLatin1(walletName), qlonglong(0), folder()}));
        const QDBusMessage has = connection.call(
            method(QStringLiteral("hasEntry"), {opened.arguments().value(0), folder(), account, folder()}));
        return has.type() == QDBusMessage::ReplyMessage && has.arguments().value(0).toBool();
    }

    // Writes the open wallet to its file now rather than a few seconds later.
    bool sync(QDBusConnection connection) const
    {
        const QDBusMessage opened = connection.call(
            method(QStringLiteral("open"), {QString::fromLatin1(walletName), qlonglong(0), folder()}));
        if (opened.type() != QDBusMessage::ReplyMessage)
            return false;
        return connection.call(method(QStringLiteral("sync"), {opened.arguments().value(0), folder()})).type()
            == QDBusMessage::ReplyMessage;
    }

private:
    static QString folder() { return QString::fromLatin1(Platform::Keychain::service); }

    static QDBusMessage method(const QString &name, const QVariantList &arguments)
    {
        QDBusMessage call
            = QDBusMessage::createMethodCall(QString::fromLatin1(Platform::KWalletKeychain::kwalletd5Service),
                                             QString::fromLatin1(Platform::KWalletKeychain::kwalletd5Path),
                                             QString::fromLatin1(Platform::KWalletKeychain::interfaceName), name);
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
