// The choice of keychain from the session's variables and the service the
// settings say took the items last. The input is lines of NAME=value (the
// variables) and a last line naming that service. The Plasma release is 5, 6
// or none, and one only where KDE_SESSION_VERSION says so; the Secret Service
// is always among the keychains, once, as is every keychain at most; a
// wallet only on Plasma or where the items were kept; the recorded keychain,
// when there is one of that name, comes first.
#include "fuzzsupport.h"

#include "Platform/linux/keychain/keychainchoice.h"
#include "Platform/linux/keychain/kwalletkeychain.h"
#include "Platform/linux/keychain/secretserviceitems.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::initApplication();
    QStringList lines = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)).split(u'\n');
    const QString recorded = lines.takeLast();
    QProcessEnvironment environment;
    for (const QString &line : std::as_const(lines))
        environment.insert(line.section(u'=', 0, 0), line.section(u'=', 1));

    const int plasma = Platform::plasmaVersion(environment);
    FUZZ_CHECK(plasma == 0 || plasma == 5 || plasma == 6);
    FUZZ_CHECK(plasma == 0 || environment.value(QStringLiteral("KDE_SESSION_VERSION")) == QString::number(plasma));

    // No bus: the keychains are made, never asked.
    const auto keychains
        = Platform::keychainsFor(QDBusConnection(QString()), environment, recorded, std::chrono::seconds(1));
    const QString secrets = QString::fromLatin1(Platform::SecretServiceItems::serviceName);
    const QStringList wallets{QString::fromLatin1(Platform::KWalletKeychain::kwalletd5Service),
                              QString::fromLatin1(Platform::KWalletKeychain::kwalletd6Service)};
    QStringList names;
    for (const auto &keychain : keychains)
        names.append(keychain->serviceName());
    FUZZ_CHECK(names.count(secrets) == 1);
    FUZZ_CHECK(QSet<QString>(names.cbegin(), names.cend()).size() == names.size());
    for (const QString &name : std::as_const(names)) {
        FUZZ_CHECK(name == secrets || wallets.contains(name));
        FUZZ_CHECK(name == secrets || name == recorded || name == wallets.value(plasma == 6 ? 1 : 0));
        FUZZ_CHECK(name == secrets || name == recorded || plasma != 0);
    }
    FUZZ_CHECK(!names.contains(recorded) || names.constFirst() == recorded);
    return 0;
}
