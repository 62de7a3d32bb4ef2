/*
 * Decides which keychain to use in two steps. The environment tells whether this is a Plasma 5
 * session; if so, one short call over the bus checks that the wallet service answers. Only a
 * proper reply selects KWallet, and any other outcome leads to the Secret Service.
 */
#include "keychainchoice.h"

#include "Platform/linux/keychain/kwalletkeychain.h"
#include "Platform/linux/keychain/secretservicekeychain.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusMessage>

namespace Platform {

namespace {
// A wallet service that is about to start answers within this time.
constexpr int walletAnswerMs = 500;

bool isKdeVersion5(const QProcessEnvironment &environment)
{
    return environment.value(QStringLiteral("KDE_SESSION_VERSION")) == QLatin1String("5");
}
} // namespace

// The first variable with a known value decides, and an unknown value passes the question on.
// "KDE" with version "6" is false at once, whereas "ubuntu:GNOME" equals none of the names and
// leaves the answer to DESKTOP_SESSION.
bool isPlasma5Session(const QProcessEnvironment &environment)
{
    const QString currentDesktop = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    if (!currentDesktop.isEmpty()) {
        if (currentDesktop == QLatin1String("KDE"))
            return isKdeVersion5(environment);
        if (currentDesktop == QLatin1String("GNOME") || currentDesktop == QLatin1String("Unity")
            || currentDesktop == QLatin1String("XFCE"))
            return false;
    }
    const QString desktopSession = environment.value(QStringLiteral("DESKTOP_SESSION"));
    if (desktopSession == QLatin1String("kde"))
        return isKdeVersion5(environment);
    if (desktopSession == QLatin1String("gnome") || desktopSession == QLatin1String("kde4")
        || desktopSession == QLatin1String("xubuntu") || desktopSession.contains(QLatin1String("xfce")))
        return false;
    if (!environment.value(QStringLiteral("GNOME_DESKTOP_SESSION_ID")).isEmpty())
        return false;
    // With no desktop recognised by name, both the KDE session mark and version 5 are required.
    return !environment.value(QStringLiteral("KDE_FULL_SESSION")).isEmpty() && isKdeVersion5(environment);
}

QCoro::Task<std::unique_ptr<Keychain>> chooseKeychain(QDBusConnection bus, QProcessEnvironment environment,
                                                      std::chrono::milliseconds promptWait)
{
    if (bus.isConnected() && isPlasma5Session(environment)) {
        // The wallet name in the reply is not used; the call only shows that the service is there.
        const QDBusMessage reply = co_await bus.asyncCall(
            QDBusMessage::createMethodCall(QString::fromLatin1(KWalletKeychain::kwalletd5Service),
                                           QString::fromLatin1(KWalletKeychain::kwalletd5Path),
                                           QString::fromLatin1(KWalletKeychain::interfaceName),
                                           QStringLiteral("networkWallet")),
            walletAnswerMs);
        // An error or a timeout arrives as a message of another type and falls through.
        if (reply.type() == QDBusMessage::ReplyMessage)
            co_return std::make_unique<KWalletKeychain>(bus, QString::fromLatin1(KWalletKeychain::kwalletd5Service),
                                                        QString::fromLatin1(KWalletKeychain::kwalletd5Path),
                                                        promptWait);
    }
    // Also reached without a bus connection, so the caller gets an object in every case.
    co_return std::make_unique<SecretServiceKeychain>(bus, promptWait);
}

} // namespace Platform
