#pragma once

#include "apiclient.h"
#include "queryitem.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The device side of the family service: every device endpoint's path and
// typed call, and the pure builders of their request bodies. The caller
// decides when to call; this only says what goes on the wire.
class DeviceAPI
{
public:
    using Credentials = APIClient::Auth::Device;

    // What the heartbeat reports.
    struct Heartbeat
    {
        QString deviceId;
        qint64 policyVersion = 0;
        bool shieldActive = false;
        QString lockState;
        // Epoch seconds in the server's clock; -1 without an end, 0 unlocked.
        qint64 lockUntilEpoch = 0;
        QString usageDate;
        qint64 usageSeconds = 0;
    };

    // What the permission report says about this computer.
    struct Permissions
    {
        bool appTermination = false;
        bool enforcementVerified = false;
        bool notifications = false;
        QString accountType;
        bool agentRunning = false;
        QString restrictionMode;
        bool operator==(const Permissions &) const = default;
    };

    struct InventoryApp
    {
        QString id;
        QString name;
    };

    // The installed apps and the lists of the limited apps.
    struct Inventory
    {
        QList<InventoryApp> apps;
        QString restrictionMode;
        // The apps of the current mode, nothing when never chosen.
        std::optional<QStringList> managedApps;
        std::optional<QStringList> otherModeApps;
        // Stands in for managedApps when none were chosen.
        QStringList defaultManaged;
    };

    struct ExtraTimeAsk
    {
        int minutes = 0;
        QString lockState;
        qint64 lockUntilEpoch = 0;
        QString lockType;
    };

    // The platform this computer registers and reports with: "Linux". The
    // service keeps a device's platform as the device gave it and hands it
    // back unchanged in the family's device list.
    static QString platform();

    // Request bodies.
    static QJsonObject pairingRequestBody(const QString &deviceId, const QString &osVersion, const QString &deviceName);
    static QueryItems pairingStatusQuery(const QString &deviceId, const QString &pairingCode);
    static QJsonObject heartbeatBody(const Heartbeat &heartbeat);
    static QueryItems syncQuery(qint64 policyVersion);
    static QueryItems pendingCommandsQuery(const QString &deviceId);
    static QJsonObject acknowledgementBody(const QString &commandId, const QString &deviceId, const QString &state,
                                           const QString &detail);
    static QJsonObject localReportBody(QJsonObject report, const QString &pin);
    static QJsonObject permissionsObject(const Permissions &permissions);
    static QJsonObject permissionReportBody(const QString &deviceId, const Permissions &permissions);
    static QJsonObject inventoryBody(const Inventory &inventory);
    static QJsonObject extraTimeBody(const ExtraTimeAsk &ask);
    static QJsonObject pinBody(const QString &pin);
    static QJsonObject pinResetBody(const QString &email, const QString &password, const QString &newPin);

    explicit DeviceAPI(APIClient &client);

    // Calls: each returns the reply's JSON object or throws APIError.
    QCoro::Task<QJsonObject> requestPairingCode(QJsonObject body);
    QCoro::Task<QJsonObject> pairingStatus(Credentials pending, QString pairingCode);
    QCoro::Task<QJsonObject> heartbeat(Credentials device, QJsonObject body);
    QCoro::Task<QJsonObject> sync(Credentials device, qint64 policyVersion);
    QCoro::Task<QJsonObject> policy(Credentials device);
    QCoro::Task<QJsonObject> pendingCommands(Credentials device);
    QCoro::Task<QJsonObject> acknowledge(Credentials device, QJsonObject body);
    QCoro::Task<QJsonObject> localReport(Credentials device, QJsonObject body);
    QCoro::Task<QJsonObject> permissionReport(Credentials device, QJsonObject body);
    QCoro::Task<QJsonObject> inventory(Credentials device, QJsonObject body);
    QCoro::Task<QJsonObject> pinVerifiers(Credentials device);
    QCoro::Task<QJsonObject> extraTimeInfo(Credentials device);
    QCoro::Task<QJsonObject> askExtraTime(Credentials device, QJsonObject body);
    QCoro::Task<QJsonObject> verifyPin(Credentials device, QString pin);
    QCoro::Task<QJsonObject> resetPin(Credentials device, QJsonObject body);
    // Leaves the family: the device's credentials and the parent's token.
    QCoro::Task<QJsonObject> selfUnpair(Credentials device, QString parentToken, QString pin);

private:
    QCoro::Task<QJsonObject> get(QString path, Credentials device, QueryItems query = {});
    QCoro::Task<QJsonObject> post(QString path, Credentials device, QJsonObject body);

    APIClient &m_client;
};
