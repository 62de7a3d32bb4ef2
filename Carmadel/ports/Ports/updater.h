#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// What the shell asks of the application's updater: the two command-line
// jobs, the checks the menus and the parent gate start, and the quit that
// precedes a new version.
class Updater : public QObject
{
    Q_OBJECT

public:
    // The failure's description, or nothing on success.
    using Failure = std::optional<QString>;

    using QObject::QObject;

    // The running application's version.
    virtual QString currentVersion() const = 0;
    // Checks an update package against its size and SHA-256 digest, then the
    // application inside it against the version.
    virtual QCoro::Task<Failure> verifyPackage(QString path, QString version, QString sha256, qint64 size) = 0;
    // Installs a local package of a newer version: refuses one that is not
    // newer, takes the file's size and digest, calls `starting`, then
    // installs. On success the new version is started and this process ends.
    virtual QCoro::Task<Failure> installLocalPackage(QString path, QString version, std::function<void()> starting) = 0;
    // The check a user asked for; shows its own messages.
    virtual void checkInteractively() = 0;
    // The background checks of a release build, started once.
    virtual void startPeriodicChecks() = 0;
    // Mends what a killed install left beside the install target; run once
    // the process is the running instance.
    virtual void finishInterruptedInstall() = 0;
    // Asks the application to quit in the ordinary way (default: quit the
    // event loop).
    virtual void setRequestQuit(std::function<void()> requestQuit) = 0;
    // Whether this is a managed child computer, where only the parent gate
    // may start an update.
    virtual void setManagedDeviceCheck(std::function<bool()> isManagedDevice) = 0;

Q_SIGNALS:
    // The updater is about to quit the application for a new version.
    void aboutToQuit();
};
