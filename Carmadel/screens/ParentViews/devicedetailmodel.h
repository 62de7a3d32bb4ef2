#pragma once

#include "rules/commandhistoryitem.h"
#include "rules/familydevice.h"
#include "rules/limitbuttons.h"
#include "rules/managedappsinfo.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class ConsoleApp;
class ParentConsole;

// One device's screen: the header, the status card, the quick actions with
// the parent-PIN rule for commands to this computer, renaming, removing or
// leaving the family, the limited-apps card and the recent activity.
class DeviceDetailModel : public QObject
{
    Q_OBJECT

public:
    static constexpr int recentCount = 8;
    static constexpr double selfAuthorizationSeconds = 300;
    static constexpr int amounts[] = {15, 30, 60};

    DeviceDetailModel(ParentConsole &console, ConsoleApp &app, const FamilyDevice &device, QObject *parent = nullptr);

    const FamilyDevice &device() const { return m_device; }
    // A newer record of the shown device; another id loads its apps anew.
    void setDevice(const FamilyDevice &device);
    bool isThisComputer() const;

    // The header icon's symbol for a platform.
    static QString platformSymbol(const QString &platform);
    // Status card, from a record and the display clock.
    static QString stateTitle(const FamilyDevice &device);
    static std::optional<QString> timeLine(const FamilyDevice &device, Date now);
    // The hints under the time line, in order.
    static QStringList hints(const FamilyDevice &device);
    static QString usedToday(const FamilyDevice &device);

    // Quick actions.
    std::optional<QString> executedLockState() const;
    LimitButtons::Decision buttons() const;
    bool takeBackShown() const;
    void pressPrimary();
    void lockNow();
    void add(int minutes);
    void takeBack(int minutes);
    // Sends now, or holds the command for the parent PIN when it targets
    // this computer outside the authorised window.
    void send(const QString &type, const QJsonObject &payload);
    bool holdsCommand() const { return m_pendingSelf.has_value(); }
    void selfPinVerified() { m_selfPinVerified = true; }
    // The PIN sheet closed: a verified PIN sends the held command.
    void selfPinClosed();

    // Header actions.
    QString removeLabel() const;
    // Removing this computer while it holds a child identity means leaving
    // the family with the parent PIN.
    bool removeLeavesFamily() const;
    QString leaveTitle() const;
    void rename(const QString &name);
    void remove();
    void leave(const QString &pin);

    // Limited apps and activity.
    std::optional<ManagedAppsInfo> inventory() const { return m_inventory; }
    std::optional<QString> appsModeLine() const;
    std::optional<QString> appsNamesLine() const;
    // Where the list is changed: on that device, or here on this computer.
    QString appsWhereLine() const;
    QList<CommandHistoryItem> recent() const;
    QString scheduleLine() const;

Q_SIGNALS:
    void changed();
    // A command waits for the parent PIN sheet.
    void selfPinRequested();

private:
    // A computer, whose agent closes apps from a list: a Mac, a Windows PC or
    // a Linux computer.
    static bool isComputer(const QString &platform);
    void loadInventory();

    ParentConsole &m_console;
    ConsoleApp &m_app;
    FamilyDevice m_device;
    std::optional<ManagedAppsInfo> m_inventory;
    quint64 m_inventoryGeneration = 0;
    struct Command
    {
        QString type;
        QJsonObject payload;
    };
    std::optional<Command> m_pendingSelf;
    bool m_selfPinVerified = false;
};
