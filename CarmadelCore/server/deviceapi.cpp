/*
 * Turns device data into JSON bodies and query items and sends them as authenticated requests. A
 * caller runs a static builder on plain values or a filled struct, then hands the body to the
 * matching coroutine, which picks path and method; for queries and bare PINs the coroutine runs
 * the builder itself. Apart from the pairing request and the self-unpairing, calls pass through
 * get() or post(), which attach the device's credentials and await the client. The client is held
 * by reference, so it and this object have to outlive running tasks.
 */
#include "deviceapi.h"

#include "rules/restrictionmode.h"

#include <QJsonArray>

#include <algorithm>

namespace {
// QStringLiteral keeps the characters in static data, so copying these constants into the by-value
// parameters below allocates nothing.
const QString getMethod = QStringLiteral("GET");
const QString postMethod = QStringLiteral("POST");

namespace Path {
const QString pairRequest = QStringLiteral("api/v1/devices/pair/request");
const QString pairStatus = QStringLiteral("api/v1/devices/pair/status");
const QString heartbeat = QStringLiteral("api/v1/devices/heartbeat");
const QString sync = QStringLiteral("api/v1/devices/sync");
const QString policy = QStringLiteral("api/v1/devices/policy");
const QString pending = QStringLiteral("api/v1/commands/pending");
const QString ack = QStringLiteral("api/v1/commands/ack");
const QString localReport = QStringLiteral("api/v1/commands/local-report");
const QString permissionCheck = QStringLiteral("api/v1/devices/permission-check");
const QString apps = QStringLiteral("api/v1/devices/apps");
const QString pinVerifiers = QStringLiteral("api/v1/devices/parent-pin/verifiers");
// Two calls share this path: extraTimeInfo() reads it with GET and askExtraTime() posts to it.
const QString extraTime = QStringLiteral("api/v1/devices/extra-time");
const QString pinVerify = QStringLiteral("api/v1/devices/parent-pin/verify");
const QString pinReset = QStringLiteral("api/v1/devices/parent-pin/reset");
const QString selfUnpair = QStringLiteral("api/v1/devices/self-unpair");
}
}

// The pairing body, the permission report and ParentApi::selfEnroll() all take the value from
// here, so a device registers and reports under one name.
QString DeviceAPI::platform()
{
    return QStringLiteral("Linux");
}

QJsonObject DeviceAPI::pairingRequestBody(const QString &deviceId, const QString &osVersion, const QString &deviceName)
{
    return {
        {QStringLiteral("deviceId"), deviceId},
        {QStringLiteral("platform"), platform()},
        {QStringLiteral("osVersion"), osVersion},
        {QStringLiteral("deviceName"), deviceName},
    };
}

QueryItems DeviceAPI::pairingStatusQuery(const QString &deviceId, const QString &pairingCode)
{
    // The id travels in the query as well as in the credentials that pairingStatus() passes on.
    return {{QStringLiteral("deviceId"), deviceId}, {QStringLiteral("pairingCode"), pairingCode}};
}

QJsonObject DeviceAPI::heartbeatBody(const Heartbeat &heartbeat)
{
    // Battery level and network type are constants, not measurements. The policy version has a
    // floor of 1: a device still at the default 0 reports 1, while version 7 goes out as 7.
    return {
        {QStringLiteral("deviceId"), heartbeat.deviceId},
        {QStringLiteral("batteryLevel"), 100},
        {QStringLiteral("networkType"), QStringLiteral("WIFI")},
        {QStringLiteral("currentPolicyVersion"), std::max<qint64>(1, heartbeat.policyVersion)},
        {QStringLiteral("isShieldActive"), heartbeat.shieldActive},
        {QStringLiteral("anonymizedSubnetHash"), QString()},
        {QStringLiteral("lockState"), heartbeat.lockState},
        {QStringLiteral("lockUntilEpoch"), heartbeat.lockUntilEpoch},
        {QStringLiteral("usageDate"), heartbeat.usageDate},
        {QStringLiteral("usageSecondsToday"), heartbeat.usageSeconds},
    };
}

QueryItems DeviceAPI::syncQuery(qint64 policyVersion)
{
    // Query values are text, so the number is written in decimal. Unlike the heartbeat there is no
    // floor here: version 0 is sent as "0".
    return {{QStringLiteral("policyVersion"), QString::number(policyVersion)}};
}

QueryItems DeviceAPI::pendingCommandsQuery(const QString &deviceId)
{
    return {{QStringLiteral("deviceId"), deviceId}};
}

QJsonObject DeviceAPI::acknowledgementBody(const QString &commandId, const QString &deviceId, const QString &state,
                                           const QString &detail)
{
    return {
        {QStringLiteral("commandId"), commandId},
        {QStringLiteral("deviceId"), deviceId},
        {QStringLiteral("state"), state},
        {QStringLiteral("enforcementDetails"), detail},
    };
}

// The report is taken by value, so adding the PIN leaves the caller's object without it. A "pin"
// already in the report is replaced.
QJsonObject DeviceAPI::localReportBody(QJsonObject report, const QString &pin)
{
    report.insert(QStringLiteral("pin"), pin);
    return report;
}

QJsonObject DeviceAPI::permissionsObject(const Permissions &permissions)
{
    return {
        {QStringLiteral("appTermination"), permissions.appTermination},
        {QStringLiteral("isEnforcementVerified"), permissions.enforcementVerified},
        {QStringLiteral("notifications"), permissions.notifications},
        {QStringLiteral("accountType"), permissions.accountType},
        {QStringLiteral("agentRunning"), permissions.agentRunning},
        {QStringLiteral("restrictionMode"), permissions.restrictionMode},
    };
}

// Nests the output of permissionsObject() under "permissions", so a new permission field belongs
// in that method and not here.
QJsonObject DeviceAPI::permissionReportBody(const QString &deviceId, const Permissions &permissions)
{
    return {
        {QStringLiteral("deviceId"), deviceId},
        {QStringLiteral("platform"), platform()},
        {QStringLiteral("permissions"), permissionsObject(permissions)},
    };
}

QJsonObject DeviceAPI::inventoryBody(const Inventory &inventory)
{
    QJsonArray apps;
    for (const InventoryApp &app : inventory.apps)
        apps.append(QJsonObject{{QStringLiteral("packageName"), app.id}, {QStringLiteral("label"), app.name}});
    // The mode is compared as text with the RestrictionMode constants. It decides which of the two
    // package lists holds the current mode's apps; the opposite list gets otherModeApps.
    const bool allowlist = inventory.restrictionMode == RestrictionMode::allowlist;
    const bool blocklist = inventory.restrictionMode == RestrictionMode::blocklist;
    // An unset optional and an empty list differ: unset means nothing was chosen and brings in
    // defaultManaged, while an empty list is a choice and stays empty.
    const QStringList managed = inventory.managedApps.value_or(inventory.defaultManaged);
    const QStringList other = inventory.otherModeApps.value_or(QStringList());
    // Defaults reach the managed and blocked lists but not the allowed one. With defaultManaged
    // {a}, nothing chosen and otherModeApps {b}, blocklist mode gives managed [a], blocked [a],
    // allowed [b]; allowlist mode gives managed [a], allowed [], blocked [b]. So a default is not
    // presented as an app the parent allowed.
    return {
        {QStringLiteral("apps"), apps},
        {QStringLiteral("managedPackages"), QJsonArray::fromStringList(managed)},
        {QStringLiteral("allowedPackages"),
         QJsonArray::fromStringList(allowlist ? inventory.managedApps.value_or(QStringList()) : other)},
        {QStringLiteral("blockedPackages"), QJsonArray::fromStringList(blocklist ? managed : other)},
        {QStringLiteral("restrictionMode"), inventory.restrictionMode},
        {QStringLiteral("inventorySupported"), true},
    };
}

QJsonObject DeviceAPI::extraTimeBody(const ExtraTimeAsk &ask)
{
    return {
        {QStringLiteral("minutes"), ask.minutes},
        {QStringLiteral("lockState"), ask.lockState},
        {QStringLiteral("lockUntilEpoch"), ask.lockUntilEpoch},
        {QStringLiteral("lockType"), ask.lockType},
    };
}

QJsonObject DeviceAPI::pinBody(const QString &pin)
{
    return {{QStringLiteral("pin"), pin}};
}

QJsonObject DeviceAPI::pinResetBody(const QString &email, const QString &password, const QString &newPin)
{
    // Only the email is trimmed. Blanks can be part of a password, so password and PIN go out
    // exactly as passed in.
    return {
        {QStringLiteral("email"), email.trimmed()},
        {QStringLiteral("password"), password},
        {QStringLiteral("newPin"), newPin},
    };
}

DeviceAPI::DeviceAPI(APIClient &client)
    : m_client(client)
{
}

// Goes straight to the client because post() would attach device credentials, and this call takes
// none; the device is identified by the "deviceId" in the body. As in the other coroutines,
// arguments come by value: the task keeps its own copies while suspended, where a reference could
// dangle.
QCoro::Task<QJsonObject> DeviceAPI::requestPairingCode(QJsonObject body)
{
    co_return co_await m_client.request(postMethod, Path::pairRequest, {}, std::move(body), APIClient::Auth::none(),
                                        {});
}

QCoro::Task<QJsonObject> DeviceAPI::pairingStatus(Credentials pending, QString pairingCode)
{
    // The credentials are copied here, not moved. The same call reads pending.id for the query,
    // and argument evaluation order is not fixed, so a move could empty the id first.
    co_return co_await get(Path::pairStatus, pending, pairingStatusQuery(pending.id, pairingCode));
}

QCoro::Task<QJsonObject> DeviceAPI::heartbeat(Credentials device, QJsonObject body)
{
    co_return co_await post(Path::heartbeat, std::move(device), std::move(body));
}

QCoro::Task<QJsonObject> DeviceAPI::sync(Credentials device, qint64 policyVersion)
{
    co_return co_await get(Path::sync, std::move(device), syncQuery(policyVersion));
}

QCoro::Task<QJsonObject> DeviceAPI::policy(Credentials device)
{
    co_return co_await get(Path::policy, std::move(device));
}

QCoro::Task<QJsonObject> DeviceAPI::pendingCommands(Credentials device)
{
    // Built in its own statement before the credentials are moved, since it needs device.id and
    // the move may leave that empty.
    QueryItems query = pendingCommandsQuery(device.id);
    co_return co_await get(Path::pending, std::move(device), std::move(query));
}

QCoro::Task<QJsonObject> DeviceAPI::acknowledge(Credentials device, QJsonObject body)
{
    co_return co_await post(Path::ack, std::move(device), std::move(body));
}

QCoro::Task<QJsonObject> DeviceAPI::localReport(Credentials device, QJsonObject body)
{
    co_return co_await post(Path::localReport, std::move(device), std::move(body));
}

QCoro::Task<QJsonObject> DeviceAPI::permissionReport(Credentials device, QJsonObject body)
{
    co_return co_await post(Path::permissionCheck, std::move(device), std::move(body));
}

QCoro::Task<QJsonObject> DeviceAPI::inventory(Credentials device, QJsonObject body)
{
    co_return co_await post(Path::apps, std::move(device), std::move(body));
}

QCoro::Task<QJsonObject> DeviceAPI::pinVerifiers(Credentials device)
{
    co_return co_await get(Path::pinVerifiers, std::move(device));
}

QCoro::Task<QJsonObject> DeviceAPI::extraTimeInfo(Credentials device)
{
    co_return co_await get(Path::extraTime, std::move(device));
}

QCoro::Task<QJsonObject> DeviceAPI::askExtraTime(Credentials device, QJsonObject body)
{
    co_return co_await post(Path::extraTime, std::move(device), std::move(body));
}

QCoro::Task<QJsonObject> DeviceAPI::verifyPin(Credentials device, QString pin)
{
    // Takes the bare PIN and wraps it itself, unlike resetPin(), whose caller brings a finished
    // body from pinResetBody().
    co_return co_await post(Path::pinVerify, std::move(device), pinBody(pin));
}

QCoro::Task<QJsonObject> DeviceAPI::resetPin(Credentials device, QJsonObject body)
{
    co_return co_await post(Path::pinReset, std::move(device), std::move(body));
}

QCoro::Task<QJsonObject> DeviceAPI::selfUnpair(Credentials device, QString parentToken, QString pin)
{
    // The parent's token rides in its own header next to the device's.
    const APIClient::Headers headers{
        {QByteArrayLiteral("X-Parent-Authorization"), QByteArrayLiteral("Bearer ") + parentToken.toUtf8()}};
    // Bypasses post(), which has no way to pass extra headers. The device still authenticates in
    // the usual way, and the body carries the PIN alone.
    co_return co_await m_client.request(postMethod, Path::selfUnpair, {}, pinBody(pin),
                                        APIClient::Auth::device(device.id, device.secret), headers);
}

// Shared path of the GET calls. The body is std::nullopt, meaning no body, which is distinct from
// an empty JSON object.
QCoro::Task<QJsonObject> DeviceAPI::get(QString path, Credentials device, QueryItems query)
{
    co_return co_await m_client.request(getMethod, std::move(path), std::move(query), std::nullopt,
                                        APIClient::Auth::device(device.id, device.secret), {});
}

// Shared path of the POST calls that need only the device's credentials. The query stays empty, so
// parameters have to be in the body.
QCoro::Task<QJsonObject> DeviceAPI::post(QString path, Credentials device, QJsonObject body)
{
    co_return co_await m_client.request(postMethod, std::move(path), {}, std::move(body),
                                        APIClient::Auth::device(device.id, device.secret), {});
}
