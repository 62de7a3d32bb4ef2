#include "childcontroller.h"

#include "installedapplist.h"
#include "localreportsender.h"

#include "Platform/deviceinfo.h"
#include "Platform/integritycheck.h"
#include "Platform/launchagent.h"
#include "Platform/notifier.h"
#include "base/diag.h"
#include "base/json.h"
#include "rules/apprestrictionpolicy.h"
#include "rules/commandtype.h"
#include "rules/restrictionmode.h"
#include "texts/desktoplang.h"

#include <QPointer>
#include <QUuid>

#include <algorithm>

namespace {

constexpr double inventoryInterval = 86400;
constexpr double verifierInterval = 600;
constexpr double extraInfoInterval = 300;

// The permissions in key order, each as key=value, joined with "|".
QString signature(const QJsonObject &permissions)
{
    QStringList parts;
    for (auto it = permissions.begin(); it != permissions.end(); ++it) {
        const QJsonValue value = it.value();
        parts << it.key() + u'='
                + (value.isBool() ? (value.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                                  : value.toString());
    }
    return parts.join(u'|');
}

// Whether a throttled exchange may go at `now`; when it may, its mark moves
// to `now` before it asks, so a failed or overlapping call also waits.
bool takeTurn(Date &mark, Date now, double interval, bool force)
{
    if (!force && now - mark < interval)
        return false;
    mark = now;
    return true;
}

const QString refusedFamilyKey = QStringLiteral("refusedFamilyId");

QString refusalFinding(const QString &familyId)
{
    return QStringLiteral("gia đình %1 đã xác nhận mã ghép đôi của máy này và bị từ chối").arg(familyId.simplified());
}

// Whether a local report tells of the refusal of `familyId`.
bool tellsOfRefusal(const QJsonObject &report, const QString &familyId)
{
    return report.value(QStringLiteral("type")).toString() == CommandType::queryStatus
        && report.value(QStringLiteral("payload")).toObject().value(refusedFamilyKey).toString() == familyId;
}

// The refusal as a local report of this computer's status: the family's
// command history keeps it where a parent reads it, where a permission
// report only colours the device's row until the next one replaces it.
QJsonObject refusalReport(const QString &familyId)
{
    const QString failed = QStringLiteral("FAILED");
    const QString detail = QStringLiteral("macOS: ") + refusalFinding(familyId);
    return {{QStringLiteral("commandId"),
             QStringLiteral("local_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
            {QStringLiteral("type"), QString(CommandType::queryStatus)},
            {QStringLiteral("payload"), QJsonObject{{refusedFamilyKey, familyId}}},
            {QStringLiteral("localResult"),
             QJsonObject{{QStringLiteral("state"), failed},
                         {QStringLiteral("enforcementDetails"), detail},
                         {QStringLiteral("failureReason"), detail}}}};
}

} // namespace

QCoro::Task<> ChildController::submitPermissionCheck()
{
    if (isSolo() || !hasCredentials() || !m_published->enforcing())
        co_return;
    QPointer self(this);
    const bool notifications = co_await m_notifier.isAuthorized();
    if (!self || isSolo() || !hasCredentials() || !m_published->enforcing())
        co_return;
    // An agent that was started changed, or whose unit or folders were
    // changed, cannot vouch for what it closes: the parents are told so, and
    // the diagnostic log says why, once for each change of what was found.
    QStringList findings = co_await m_integrityCheck.findings();
    if (!self || isSolo() || !hasCredentials() || !m_published->enforcing())
        co_return;
    // The service has no report of its own for a refused pairing: the family
    // this computer belongs to hears of it as enforcement it cannot vouch
    // for, in every report, until its history took the refusal as a local
    // report, which waits in the queue for the next parent at the gate.
    const std::optional<QString> refusedFamily = m_identity->refusedPairing();
    if (refusedFamily) {
        findings.append(refusalFinding(*refusedFamily));
        const QList<QJsonObject> queued = m_reports->queue().reports();
        if (std::none_of(queued.cbegin(), queued.cend(),
                         [&](const QJsonObject &report) { return tellsOfRefusal(report, *refusedFamily); }))
            m_reports->queue().append(refusalReport(*refusedFamily));
    }
    if (findings != m_integrityFindings) {
        m_integrityFindings = findings;
        for (const QString &finding : findings)
            Diag::log(QStringLiteral("ENFORCEMENT_UNVERIFIED"), finding);
    }

    const bool verified = !m_enforcement->failed() && findings.isEmpty();
    const DeviceAPI::Permissions permissions{
        m_workspace.canCloseApps(),           verified, notifications, currentAccountType(), m_launchAgent.isEnabled(),
        m_stateModel->state().restrictionMode};
    const QString current = signature(DeviceAPI::permissionsObject(permissions));
    if (current == m_lastProtectionSignature)
        co_return;
    m_lastProtectionSignature = current;

    const QJsonObject body = DeviceAPI::permissionReportBody(m_identity->deviceId(), permissions);
    const ServiceReply reply = co_await DeviceSession::settled(m_session->api().permissionReport(credentials(), body));
    if (!self)
        co_return;
    // The report goes again with the next call. A later report may have
    // replaced the signature meanwhile; that one stays.
    if (!reply.body && m_lastProtectionSignature == current)
        m_lastProtectionSignature.clear();
}

void ChildController::localReportSent(const QJsonObject &report)
{
    const std::optional<QString> refusedFamily = m_identity->refusedPairing();
    if (!refusedFamily || !tellsOfRefusal(report, *refusedFamily))
        return;
    m_identity->refusalReported(*refusedFamily);
    launch(submitPermissionCheck());
}

QString ChildController::currentAccountType() const
{
    return m_deviceInfo.isAdministrator() ? QStringLiteral("admin") : QStringLiteral("standard");
}

QCoro::Task<QList<Platform::InstalledApp>> ChildController::installedApps()
{
    QList<Platform::InstalledApp> apps = co_await m_appCatalog.installedApps();
    co_return InstalledAppList::arranged(std::move(apps), DesktopLang::current().locale());
}

QCoro::Task<> ChildController::uploadInventoryIfNeeded(bool force)
{
    if (isSolo() || !hasCredentials() || !isActive())
        co_return;
    if (!force && m_lastInventoryUpload && currentTime() - *m_lastInventoryUpload < inventoryInterval)
        co_return;
    QPointer self(this);
    const QList<Platform::InstalledApp> installed = co_await installedApps();
    if (!self || isSolo() || !hasCredentials() || !isActive())
        co_return;

    DeviceAPI::Inventory inventory;
    for (const Platform::InstalledApp &app : installed)
        inventory.apps.append({app.id, app.name});
    inventory.restrictionMode = m_stateModel->state().restrictionMode;
    inventory.managedApps = m_stateModel->state().managedApps;
    inventory.otherModeApps = m_stateModel->state().otherModeApps;
    inventory.defaultManaged = AppRestrictionPolicy::defaultBlocklist();
    const ServiceReply reply = co_await DeviceSession::settled(
        m_session->api().inventory(credentials(), DeviceAPI::inventoryBody(inventory)));
    if (self && m_session->accepted(reply))
        m_lastInventoryUpload = currentTime();
}

QCoro::Task<> ChildController::refreshPinVerifiers(bool force)
{
    if (!hasCredentials() || !isActive())
        co_return;
    if (!takeTurn(m_lastVerifierRefresh, currentTime(), verifierInterval, force))
        co_return;
    QPointer self(this);
    const QString family = m_identity->familyId();
    const ServiceReply reply = co_await DeviceSession::settled(m_session->api().pinVerifiers(credentials()));
    if (self && reply.body)
        m_pinGate->keepVerifiers(*reply.body, family);
}

QCoro::Task<> ChildController::refreshExtraTimeInfo(bool force)
{
    // A managed computer whose secret the keychain has not given yet has
    // nothing to ask with.
    if (isSolo() || !isActive() || !hasCredentials())
        co_return;
    if (!takeTurn(m_lastExtraInfoAt, currentTime(), extraInfoInterval, force))
        co_return;
    QPointer self(this);
    const ServiceReply reply = co_await DeviceSession::settled(m_session->api().extraTimeInfo(credentials()));
    if (!self || !reply.body)
        co_return;
    const QJsonObject &info = *reply.body;

    const QJsonValue allowed = info.value(QStringLiteral("allowedMinutes"));
    if (allowed.isDouble() && Json::saturatingInt(allowed.toDouble()) > 0)
        m_published->setExtraRequestMinutes(Json::saturatingInt(allowed.toDouble()));
    const QJsonValue request = info.value(QStringLiteral("request"));
    m_published->setExtraPending(request.isObject()
                                 && request.toObject().value(QStringLiteral("status")) == QStringLiteral("PENDING"));

    const QJsonValue canRequest = info.value(QStringLiteral("canRequest"));
    if (!canRequest.isBool())
        co_return;
    m_published->setExtraCanRequest(canRequest.toBool());
    if (canRequest.toBool()) {
        // The refusal shown last no longer holds.
        if (m_refusalNote && m_published->extraTimeNote() == m_refusalNote)
            m_published->setExtraTimeNote(std::nullopt);
        m_refusalNote.reset();
        co_return;
    }
    const QString reason = Json::string(info, QStringLiteral("reason"));
    if (!reason.isEmpty()) {
        m_refusalNote = reason;
        m_published->setExtraTimeNote(reason);
    }
}
