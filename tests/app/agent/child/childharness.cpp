/*
 * Sets up a child agent over fakes and gives tests ways to wait for it. Settings and keychain are
 * filled first; make() then reads the keychain and builds the controller, and makeLoaded() and
 * makeActive() carry it further through its start-up. Timers follow the virtual clock, but
 * requests pass through the real event loop, so the wait helpers run that loop and record a test
 * failure on a timeout instead of hanging.
 */
#include "childharness.h"

#include "base/diag.h"
#include "base/settingskeys.h"
#include "server/familypinverifier.h"
#include "support/eventlines.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

ChildHarness::ChildHarness()
{
    for (const char *path : {"api/v1/devices/heartbeat", "api/v1/commands/ack", "api/v1/commands/local-report"})
        service.reply("POST", QString::fromLatin1(path), 200);
    for (const char *path : {"api/v1/devices/sync", "api/v1/devices/policy", "api/v1/commands/pending"})
        service.reply("GET", QString::fromLatin1(path), 200);
}

ChildHarness::~ChildHarness()
{
    // A test may have dropped the controller itself. Otherwise it is stopped first, so that
    // settling can end, and destroyed once its tasks are done.
    if (controller) {
        controller->stop();
        settle();
        controller.reset();
    }
}

void ChildHarness::storePairing(const QString &familyId, const QString &secret)
{
    settings.setString(SettingsKeys::deviceId, QStringLiteral("dev_mac_test"));
    settings.setString(SettingsKeys::familyId, familyId);
    settings.setString(SettingsKeys::childName, QStringLiteral("Mai"));
    settings.setBoolean(SettingsKeys::isPaired, true);
    // Has to be the host the controller is given in make(); with another one, loading forgets the
    // pairing.
    settings.setString(SettingsKeys::pairedServerHost, service.baseUrl().host());
    secureStore.setStored(SettingsKeys::deviceSecretAccount, secret);
}

ChildController &ChildHarness::make()
{
    QCoro::waitFor(secureStore.load({SettingsKeys::deviceSecretAccount, SettingsKeys::pendingSecretAccount},
                                    Platform::SecureStore::Prompt::never));
    // A second call destroys the earlier controller, so references to that one must not be used
    // any more.
    controller = std::make_unique<ChildController>(collaborators(shell, miruk, service.baseUrl()));
    QObject::connect(controller.get(), &ChildSide::statusNeedsRefresh, controller.get(), [this] { ++shell.refreshes; });
    return *controller;
}

ChildController &ChildHarness::makeLoaded()
{
    make().loadIdentityForParent();
    return *controller;
}

ChildController &ChildHarness::makeActive()
{
    // The start-up sequence ends with the permission report and a forced
    // fetch of the PIN verifiers (a sync may have fetched them before).
    const QString permissionPath = QStringLiteral("/api/v1/devices/permission-check");
    const QString verifiersPath = QStringLiteral("/api/v1/devices/parent-pin/verifiers");
    std::optional<qsizetype> verifiersBefore;
    // Declared after verifiersBefore and so destroyed before it, which ends the connection while
    // its pointer is still valid.
    QObject context;
    QObject::connect(&service, &FakeFamilyService::requestReceived, &context,
                     [this, permissionPath, verifiersPath, before = &verifiersBefore](const RecordedRequest &request) {
                         // Notes the count at the first permission report: if a sync had fetched
                         // the verifiers once by then, the wait below is for request 2.
                         if (request.path == permissionPath && !*before)
                             *before = service.requests(verifiersPath).size();
                     });
    make().loadStoredIdentity();
    controller->enterActive();
    waitForRequests(permissionPath, 1);
    waitForRequests(verifiersPath, verifiersBefore.value_or(0) + 1);
    return *controller;
}

QList<RecordedRequest> ChildHarness::waitForRequests(const QString &path, qsizetype count)
{
    QSignalSpy received(&service, &FakeFamilyService::requestReceived);
    while (service.requests(path).size() < count) {
        // The limit applies to each pause between requests of whatever path, not to the whole
        // wait.
        if (!received.wait(waitMs)) {
            ADD_FAILURE() << "no request " << count << " for " << path.toStdString();
            break;
        }
    }
    Platform::VirtualTime::settle();
    return service.requests(path);
}

QJsonObject ChildHarness::waitForBody(const QString &path, qsizetype from,
                                      const std::function<bool(const QJsonObject &)> &matches)
{
    QSignalSpy received(&service, &FakeFamilyService::requestReceived);
    for (;;) {
        const QList<RecordedRequest> sent = service.requests(path);
        // Starts again at `from` on each turn; earlier requests are never considered.
        for (qsizetype i = from; i < sent.size(); ++i) {
            if (matches(sent[i].json()))
                return sent[i].json();
        }
        if (!received.wait(waitMs)) {
            ADD_FAILURE() << "no matching request for " << path.toStdString();
            return {};
        }
    }
}

void ChildHarness::settle()
{
    const bool idle = QTest::qWaitFor(
        [this] {
            // Waiting events run before the count is read, because they may start or finish tasks.
            Platform::VirtualTime::settle();
            return !controller || controller->tasksInFlight() == 0;
        },
        waitMs);
    if (!idle)
        ADD_FAILURE() << "the agent did not come to rest";
}

QStringList ChildHarness::logLines(const QString &event)
{
    // Lines still buffered would be missing from the file read next.
    Diag::flush();
    return eventLines(Diag::logFile(), event);
}

Platform::RunningApp limitedApp(qint64 pid)
{
    // The process number also fills the last field, so two such apps differ there too.
    return {pid, QStringLiteral("com.google.Chrome"), QStringLiteral("Chrome"), true, quint64(pid)};
}

QStringList identifiers(const QList<Platform::FakeNotifier::Posted> &posted)
{
    QStringList ids;
    for (const auto &notification : posted)
        ids << notification.identifier;
    return ids;
}

QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

QString verifierFor(const QString &pin, const QString &salt)
{
    // The salt stands in clear before the colon, as in "salt:" followed by the hex digest.
    return salt + u':'
        + FamilyPinVerifier::pbkdf2Hex(pin, salt, FamilyPinVerifier::iterations, FamilyPinVerifier::keyLength).value();
}
