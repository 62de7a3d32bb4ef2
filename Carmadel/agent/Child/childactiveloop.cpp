/*
 * Brings the child side into its active phase and keeps it in step with the family service.
 * Entering active turns the limits on first and then, if the secret is at hand, starts the sync
 * loop and a catch-up sequence; when the keychain answers later, resumeService does that second
 * half. From then on, status changes and messages of the realtime link arrive here and are turned
 * into syncs, command processing and notes on the published state. Service work runs as launched
 * coroutines, which check that the controller still exists before going on after a wait.
 */
#include "childcontroller.h"

#include "childidentity.h"
#include "syncloop.h"

#include "Platform/notifier.h"
#include "base/clock.h"
#include "base/diag.h"
#include "base/scheduler.h"
#include "server/appinfo.h"
#include "server/carmadelserver.h"
#include "texts/mactext.h"

#include <QPointer>

void ChildController::enterActive()
{
    // The limits need nothing of the service: with the keychain locked, or
    // without the secret, a stored pairing keeps them from the stored state,
    // and the service calls wait for a secret.
    const ChildIdentity::MissingSecret missing = m_identity->missingSecret();
    // No secret is missing and yet there are no credentials, so there is no pairing to work with.
    // A missing secret does not take this branch and continues with the limits on.
    if (missing == ChildIdentity::MissingSecret::none && !hasCredentials()) {
        beginPairing();
        return;
    }
    m_published->setPhase(Phase::active);
    m_published->setEnforcing(true);
    m_session->setServerRejected(false);
    m_session->resetAuthFailures();

    bookUsage();

    // A link left running would keep a second connection open.
    stopSyncLoop();

    beginBackgroundActivity(QStringLiteral("Carmadel nhận lệnh của ba mẹ khi chạy nền"));
    Diag::log(QStringLiteral("CHILD_ACTIVE"),
              QStringLiteral("bắt đầu nhận lệnh, phiên bản %1 (%2)").arg(AppInfo::version(), AppInfo::build()));

    // The keychain cannot be asked yet: the limits are evaluated from the stored state and the
    // service part is left to resumeService, which is connected to the keychain's answer.
    if (m_identity->holdServiceForKeychain()) {
        evaluate();
        return;
    }
    // The keychain was readable but holds no secret, so waiting would not help. The limits stay on
    // while the computer is paired again.
    if (missing == ChildIdentity::MissingSecret::keychainLacksIt) {
        evaluate();
        m_pairing->pairAgain();
        return;
    }
    m_syncLoop->start();
    evaluate();
    launch(startUpSequence());
}

void ChildController::resumeService()
{
    // Before the child side starts, or while its limits are paused, only the
    // screen's note follows what the keychain holds.
    if (!m_published->enforcing() || isSolo())
        return;
    if (!hasCredentials()) {
        m_pairing->pairAgain();
        return;
    }
    m_syncLoop->start();
    launch(startUpSequence());
}

// The steps run one after another, so the sync has finished before the first heartbeat is sent.
// The controller may be deleted during any wait, hence the check of the guarded pointer before the
// next member call.
QCoro::Task<> ChildController::startUpSequence()
{
    QPointer self(this);
    co_await syncAll();
    if (!self)
        co_return;
    co_await sendHeartbeat();
    if (!self)
        co_return;
    co_await refreshExtraTimeInfo(false);
    if (!self)
        co_return;
    co_await uploadInventoryIfNeeded(false);
    if (!self)
        co_return;
    co_await submitPermissionCheck();
    if (!self)
        co_return;
    co_await refreshPinVerifiers(true);
}

QCoro::Task<> ChildController::syncAllThenHeartbeat()
{
    QPointer self(this);
    co_await syncAll();
    if (self)
        co_await sendHeartbeat();
}

QCoro::Task<> ChildController::pollPendingThenHeartbeat()
{
    QPointer self(this);
    co_await pollPending();
    if (self)
        co_await sendHeartbeat();
}

void ChildController::connectionChanged(RealtimeClient::Status status)
{
    m_published->setConnection(status);
    // Any status other than connected counts as link down, but the sync loop is told so only while
    // the child side is active.
    if (status != RealtimeClient::Status::connected) {
        if (isActive())
            m_syncLoop->linkDown();
        return;
    }
    m_session->resetAuthFailures();
    m_syncLoop->linkUp();
    // A fresh connection counts as contact with the service, and the full sync launched next picks
    // up what changed while the link was down.
    m_session->setLastSyncAt(currentTime());
    launch(syncAllThenHeartbeat());
}

void ChildController::handleRealtime(const QJsonObject &message)
{
    // Set before the message is looked at, so even one with an unknown or missing type counts as
    // contact.
    m_session->setLastSyncAt(currentTime());
    const QJsonValue type = message.value(QStringLiteral("type"));
    if (!type.isString())
        return;
    const QString kind = type.toString();
    if (kind == u"HELLO") {
        m_session->adoptServerClock(message);
    } else if (kind == u"EXECUTE_COMMAND") {
        const QJsonValue command = message.value(QStringLiteral("command"));
        if (!command.isObject())
            return;
        // A command object that cannot be read as a command yields nothing and is dropped without
        // an acknowledgement.
        if (auto incoming = IncomingCommand::fromWsCommand(command.toObject()))
            launch(process(*incoming, QStringLiteral("ws")));
    } else if (kind == u"POLICY_CHANGED") {
        launch(syncPolicy());
    } else if (kind == u"EXTRA_TIME_ANSWERED") {
        // Runs for any answer; the note and the notification below are for a denial. An approval's
        // note is cleared when the grant command is applied.
        extraTimeAnswered();
        if (message.value(QStringLiteral("status")) == QStringLiteral("DENIED")) {
            const QString text = MacText::t(QStringLiteral("child.extra_denied"));
            m_published->setExtraTimeNote(text);
            notify(QStringLiteral("Carmadel"), text, QStringLiteral("xtr-denied"));
        }
    }
}

void ChildController::requestNotificationPermission()
{
    m_notifier.requestPermission();
}

std::optional<QUrl> ChildController::realtimeURL() const
{
    return CarmadelServer::webSocketURL(m_serviceBaseURL,
                                        {
                                            {QStringLiteral("familyId"), m_identity->familyId()},
                                            {QStringLiteral("deviceId"), m_identity->deviceId()},
                                            {QStringLiteral("deviceSecret"), m_identity->secret()},
                                        });
}

void ChildController::stopSyncLoop()
{
    if (!m_syncLoop->isRunning())
        return;
    m_syncLoop->stop();
    // Published here by hand, and only after a loop that was really running has been stopped.
    m_published->setConnection(RealtimeClient::Status::disconnected);
}
