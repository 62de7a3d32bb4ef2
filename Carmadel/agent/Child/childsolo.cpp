/*
 * Moves this computer between limiting on its own, paused, unpaired and enrolled by a parent.
 * startSolo raises enforcement from locally stored state; haltEnforcement is the shared way down,
 * after which suspendEnforcement keeps the pairing and forgetForModeChange clears it.
 * adoptSelfEnrollment records the identity and leaves enforcing as it was, and selfUnpair takes
 * its own way down once the service call has succeeded.
 */
#include "childcontroller.h"

#include "Ports/mirukreminders.h"
#include "systemobservers.h"

#include "Platform/settings.h"
#include "base/diag.h"
#include "base/scheduler.h"
#include "base/settingskeys.h"
#include "server/appinfo.h"
#include "texts/mactext.h"

#include <QPointer>

namespace {
// The parent's own authorization, next to the device's.
APIError notManaged()
{
    return {0, QStringLiteral("NOT_MANAGED"), MacText::t(QStringLiteral("gate.need_network"))};
}

APIError notSignedIn()
{
    return {401, std::nullopt, MacText::t(QStringLiteral("menu.not_signed_in"))};
}
}

void ChildController::startSolo()
{
    m_identity->loadDeviceId();
    m_stateModel->load();
    installSystemObservers();
    requestNotificationPermission();
    m_published->setIsSolo(true);
    m_published->setEnforcing(true);
    m_published->setPhase(Phase::active);
    // Comes after setEnforcing(true), since bookUsage starts a stretch only while enforcing.
    bookUsage();
    beginBackgroundActivity(QStringLiteral("Carmadel giữ giới hạn tại máy khi chạy nền"));
    Diag::log(QStringLiteral("SOLO_ACTIVE"),
              QStringLiteral("chế độ dùng chung một máy, giới hạn chạy tại máy (không qua máy chủ), phiên bản %1 (%2)")
                  .arg(AppInfo::version(), AppInfo::build()));
    evaluate();
}

void ChildController::suspendEnforcement()
{
    haltEnforcement();
    Diag::log(QStringLiteral("LENDING_PAUSED"),
              QStringLiteral("ba mẹ quay về cài đặt: tạm dừng giới hạn tại máy, vẫn ở trong gia đình"));
    // The pause leaves the pairing stored, so the phase follows from it: a paired mark without
    // credentials still gives the pairing phase.
    m_published->setPhase(m_settings.boolean(SettingsKeys::isPaired) && hasCredentials() ? Phase::active
                                                                                         : Phase::pairing);
    // With limits paused the heartbeat tells the service "PAUSED".
    if (isActive())
        launch(sendHeartbeat());
}

void ChildController::forgetForModeChange()
{
    // A computer that becomes a parent console stops limiting and watching,
    // as a lent one does when it is taken back.
    haltEnforcement();
    clearPairing();
    m_pairing->clearCode();
    m_published->setPhase(Phase::pairing);
}

void ChildController::haltEnforcement()
{
    m_published->setEnforcing(false);
    m_published->setIsSolo(false);
    stopSyncLoop();
    m_pairing->stop();
    m_enforcement->reset();
    m_miruk.stop();
    m_observers->stop();
    endBackgroundActivity();
    // Enforcing is already false here, so this books the last stretch and clears its start; run
    // before setEnforcing(false), it could open a new stretch while someone is active.
    bookUsage();
}

void ChildController::adoptSelfEnrollment(const QString &deviceId, const QString &familyId, const QString &secret,
                                          const QString &name)
{
    // Compared before storeSelfEnrolled replaces the stored ids. Enrolling again with the same
    // family and device keeps the PIN verifiers; a change of either one drops them.
    if (familyId != m_identity->familyId() || deviceId != m_identity->deviceId()) {
        m_settings.remove(SettingsKeys::familyPinVerifiersBound);
        m_settings.remove(SettingsKeys::legacyFamilyPinVerifiers);
        forgetIdentityMarks();
    }
    // A pairing by code that was under way is given up.
    m_pairing->stop();
    m_pairing->clearCode();

    m_identity->storeSelfEnrolled(deviceId, familyId, name, secret);
    m_published->setIsSolo(false);
    Diag::log(QStringLiteral("SELF_ENROLLED"), QStringLiteral("máy này vào danh sách gia đình (cho mượn)"));
}

QCoro::Task<> ChildController::selfUnpair(QString pin, std::optional<QString> parentToken)
{
    if (!hasCredentials())
        throw notManaged();
    if (!parentToken || parentToken->isEmpty())
        throw notSignedIn();

    QPointer self(this);
    // An exception from this call leaves the coroutine here, before enforcement, usage or pairing
    // is touched. The pairing is cleared only further down, as the request needs its credentials.
    co_await m_session->api().selfUnpair(credentials(), *parentToken, pin);
    if (!self)
        co_return;

    Diag::log(QStringLiteral("SELF_UNPAIR"), QStringLiteral("ba mẹ cho máy rời gia đình (đã kiểm PIN trên máy chủ)"));
    stopSyncLoop();
    m_enforcement->stop();
    m_published->setEnforcing(false);
    m_miruk.stop();
    bookUsage();
    clearPairing();
    m_published->setPhase(Phase::pairing);
}
