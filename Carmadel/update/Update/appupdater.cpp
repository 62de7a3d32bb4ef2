/*
 * Joins the parts of the updater behind one interface and forwards each call to the part that does
 * the work. Checks find an offer, jobs handle local packages, and both are given a closure leading
 * back to install(), so an installation started by either passes through the one installer. That
 * installer shares the tools and the relauncher with this object, and gets the quit callback and
 * the aboutToQuit signal at the moment of installing.
 */
#include "appupdater.h"

#include "updatechecks.h"
#include "updateinstaller.h"
#include "updatejobs.h"
#include "updaterelauncher.h"
#include "updatetools.h"

#include <QCoreApplication>
#include <QPointer>

// The closures capture this and look up their targets when called, so the managed-device check may
// be set after construction; until then the device counts as not managed. Quitting falls back to
// QCoreApplication::quit() when no other way is set.
AppUpdater::AppUpdater(UpdateSettings settings, Services services, QObject *parent)
    : Updater(parent)
    , m_requestQuit([] { QCoreApplication::quit(); })
    , m_tools(std::make_unique<UpdateTools>(services.tools, settings))
    , m_relauncher(std::make_unique<UpdateRelauncher>(services.tools, services.scheduler, services.agent,
                                                      services.forcedExit, settings.processId))
    , m_installer(new UpdateInstaller(settings, *m_tools, services.network, services.paths, *m_relauncher, this))
    , m_checks(new UpdateChecks(
          settings, services.network, services.scheduler, services.prompter,
          [this](UpdateOffer offer) -> QCoro::Task<> { co_await install(std::move(offer)); }, this))
    , m_jobs(std::make_unique<UpdateJobs>(
          settings, *m_tools, [this](UpdateOffer offer) -> QCoro::Task<> { co_await install(std::move(offer)); },
          [this] { return m_isManagedDevice && m_isManagedDevice(); }))
    , m_version(settings.version)
{
}

// Defined here because the unique_ptr members need the complete types included above.
AppUpdater::~AppUpdater() = default;

bool AppUpdater::supported() const
{
    return m_checks->supported();
}

QString AppUpdater::currentVersion() const
{
    return m_version;
}

bool AppUpdater::busy() const
{
    return m_checks->busy();
}

void AppUpdater::setRequestQuit(std::function<void()> requestQuit)
{
    // Replaces the default quit. The callback is read when install() begins, so set it before
    // that.
    m_requestQuit = std::move(requestQuit);
}

void AppUpdater::setManagedDeviceCheck(std::function<bool()> isManagedDevice)
{
    m_isManagedDevice = std::move(isManagedDevice);
}

QCoro::Task<std::optional<UpdateOffer>> AppUpdater::fetchOffer()
{
    co_return co_await m_checks->fetchOffer();
}

QCoro::Task<> AppUpdater::quietCheck()
{
    co_await m_checks->quietCheck();
}

void AppUpdater::checkInteractively()
{
    m_checks->checkInteractively();
}

void AppUpdater::startPeriodicChecks()
{
    m_checks->startPeriodicChecks();
}

void AppUpdater::finishInterruptedInstall()
{
    m_installer->finishInterrupted();
}

QCoro::Task<> AppUpdater::install(UpdateOffer offer)
{
    // Announces the quit as a signal through the first callback and asks for it through the
    // second, so listeners of aboutToQuit need not know the installer.
    co_await m_installer->install(
        std::move(offer), [this] { Q_EMIT aboutToQuit(); }, m_requestQuit);
}

QString AppUpdater::previousSlot() const
{
    return m_installer->previousSlot();
}

QCoro::Task<Updater::Failure> AppUpdater::verifyPackage(QString path, QString version, QString sha256, qint64 size)
{
    // Runs as a job on a package at a given path, with the expected version, hash and size coming
    // from the caller rather than from a fetched offer.
    co_return co_await m_jobs->verifyPackage(std::move(path), std::move(version), std::move(sha256), size);
}

QCoro::Task<Updater::Failure> AppUpdater::installLocalPackage(QString path, QString version,
                                                              std::function<void()> starting)
{
    co_return co_await m_jobs->installLocalPackage(std::move(path), std::move(version), std::move(starting));
}
