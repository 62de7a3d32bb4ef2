#pragma once

#include "Ports/updater.h"
#include "updatesettings.h"

#include "update/updateoffer.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class ForcedExit;
class QNetworkAccessManager;
class UpdateChecks;
class UpdateInstaller;
class UpdateJobs;
class UpdatePrompter;
class UpdateRelauncher;
class UpdateTools;
class Scheduler;
namespace Platform {
class LaunchAgent;
class Paths;
class ToolRunner;
}

// The application's one updater: checks for, installs and relaunches new
// versions. A facade over the checks, the installer, the relaunch and the
// command-line jobs; created once by the application and kept for the whole
// process. Main thread only.
class AppUpdater : public Updater
{
    Q_OBJECT
public:
    // What the updater uses of the rest of the application; each outlives it.
    struct Services
    {
        Platform::ToolRunner &tools;
        Scheduler &scheduler;
        Platform::LaunchAgent &agent;
        Platform::Paths &paths;
        QNetworkAccessManager &network;
        UpdatePrompter &prompter;
        ForcedExit &forcedExit;
    };

    AppUpdater(UpdateSettings settings, Services services, QObject *parent = nullptr);
    ~AppUpdater() override;

    // Only the release build updates itself.
    bool supported() const;
    QString currentVersion() const override;
    bool busy() const;

    void setRequestQuit(std::function<void()> requestQuit) override;
    void setManagedDeviceCheck(std::function<bool()> isManagedDevice) override;

    QCoro::Task<std::optional<UpdateOffer>> fetchOffer();
    QCoro::Task<> quietCheck();
    void checkInteractively() override;
    void startPeriodicChecks() override;
    void finishInterruptedInstall() override;
    QCoro::Task<> install(UpdateOffer offer);
    QString previousSlot() const;

    // The command-line jobs; see UpdateJobs.
    QCoro::Task<Failure> verifyPackage(QString path, QString version, QString sha256, qint64 size) override;
    QCoro::Task<Failure> installLocalPackage(QString path, QString version, std::function<void()> starting) override;

private:
    std::function<void()> m_requestQuit;
    std::function<bool()> m_isManagedDevice;
    std::unique_ptr<UpdateTools> m_tools;
    std::unique_ptr<UpdateRelauncher> m_relauncher;
    UpdateInstaller *m_installer;
    UpdateChecks *m_checks;
    std::unique_ptr<UpdateJobs> m_jobs;
    QString m_version;
};
