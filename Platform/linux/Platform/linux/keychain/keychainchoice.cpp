/*
 * Chooses the keychains to ask, and their order, from the session's environment and the name of
 * the service last written to. plasmaVersion() goes through the desktop variables and stops at the
 * first one it recognises; its result decides whether a wallet joins the Secret Service.
 * keychainsFor() then brings the recorded service to the front, adding it if the session alone
 * would not have.
 */
#include "keychainchoice.h"

#include "Platform/linux/keychain/kwalletkeychain.h"
#include "Platform/linux/keychain/secretservicekeychain.h"

#include <algorithm>

namespace Platform {

namespace {

int kdeVersion(const QProcessEnvironment &environment)
{
    // A missing or different version, such as 4, gives 0, so even a KDE session then gets no
    // wallet of its own.
    const QString version = environment.value(QStringLiteral("KDE_SESSION_VERSION"));
    return version == QLatin1String("5") || version == QLatin1String("6") ? version.toInt() : 0;
}

std::unique_ptr<Keychain> wallet(const QDBusConnection &bus, int version, std::chrono::milliseconds promptWait)
{
    // Any version but 6 yields the kwalletd5 wallet, so callers pass only 5 or 6.
    return version == 6
        ? std::make_unique<KWalletKeychain>(bus, QString::fromLatin1(KWalletKeychain::kwalletd6Service),
                                            QString::fromLatin1(KWalletKeychain::kwalletd6Path), promptWait)
        : std::make_unique<KWalletKeychain>(bus, QString::fromLatin1(KWalletKeychain::kwalletd5Service),
                                            QString::fromLatin1(KWalletKeychain::kwalletd5Path), promptWait);
}

} // namespace

int plasmaVersion(const QProcessEnvironment &environment)
{
    const QString currentDesktop = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    // The comparisons are exact: a list such as ubuntu:GNOME matches none of them and the decision
    // falls to DESKTOP_SESSION.
    if (!currentDesktop.isEmpty()) {
        if (currentDesktop == QLatin1String("KDE"))
            return kdeVersion(environment);
        if (currentDesktop == QLatin1String("GNOME") || currentDesktop == QLatin1String("Unity")
            || currentDesktop == QLatin1String("XFCE"))
            return 0;
    }
    const QString desktopSession = environment.value(QStringLiteral("DESKTOP_SESSION"));
    if (desktopSession == QLatin1String("kde") || desktopSession == QLatin1String("plasma"))
        return kdeVersion(environment);
    if (desktopSession == QLatin1String("gnome") || desktopSession == QLatin1String("kde4")
        || desktopSession == QLatin1String("xubuntu") || desktopSession.contains(QLatin1String("xfce")))
        return 0;
    if (!environment.value(QStringLiteral("GNOME_DESKTOP_SESSION_ID")).isEmpty())
        return 0;
    // Any non-empty value counts as KDE here, whatever it says.
    return environment.value(QStringLiteral("KDE_FULL_SESSION")).isEmpty() ? 0 : kdeVersion(environment);
}

std::vector<std::unique_ptr<Keychain>> keychainsFor(QDBusConnection bus, const QProcessEnvironment &environment,
                                                    const QString &recorded, std::chrono::milliseconds promptWait)
{
    std::vector<std::unique_ptr<Keychain>> keychains;
    if (const int plasma = plasmaVersion(environment))
        keychains.push_back(wallet(bus, plasma, promptWait));
    keychains.push_back(std::make_unique<SecretServiceKeychain>(bus, promptWait));
    const auto holds
        = [&recorded](const std::unique_ptr<Keychain> &keychain) { return keychain->serviceName() == recorded; };
    // With the wallet first and the Secret Service recorded, the rotation gives Secret Service,
    // wallet; the others keep their order. A recorded wallet the session did not provide is
    // inserted instead: kwalletd5 recorded on Plasma 6 gives kwalletd5, kwalletd6, Secret Service.
    // Any other name changes nothing.
    if (const auto found = std::find_if(keychains.begin(), keychains.end(), holds); found != keychains.end())
        std::rotate(keychains.begin(), found, found + 1);
    else if (recorded == QLatin1String(KWalletKeychain::kwalletd5Service))
        keychains.insert(keychains.begin(), wallet(bus, 5, promptWait));
    else if (recorded == QLatin1String(KWalletKeychain::kwalletd6Service))
        keychains.insert(keychains.begin(), wallet(bus, 6, promptWait));
    return keychains;
}

} // namespace Platform
