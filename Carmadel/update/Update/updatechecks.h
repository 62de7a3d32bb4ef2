#pragma once

#include "updatesettings.h"

#include "update/updateoffer.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class UpdatePrompter;
class Scheduler;
struct UpdateFailure;
class Timer;

// When the application looks for a new version and what the user sees: the
// daily background check that only shows a toast, and the check the user asks
// for, which answers in an alert and installs on request.
class UpdateChecks : public QObject
{
    Q_OBJECT
public:
    static constexpr double firstCheckDelay = 120;
    static constexpr double checkInterval = 86'400;

    using Install = std::function<QCoro::Task<>(UpdateOffer)>;

    UpdateChecks(UpdateSettings settings, QNetworkAccessManager &network, Scheduler &scheduler,
                 UpdatePrompter &prompter, Install install, QObject *parent = nullptr);
    ~UpdateChecks() override;

    bool supported() const;
    // An interactive check, or the install it started, is under way.
    bool busy() const { return m_busy; }

    // The newer version the maker offers, or nothing when this one is
    // current. Throws UpdateFailure; a refused manifest is logged first.
    QCoro::Task<std::optional<UpdateOffer>> fetchOffer();
    // Shows a toast for an offer; never installs, never fails.
    QCoro::Task<> quietCheck();
    // Reports every outcome in an alert; installs when the user agrees.
    void checkInteractively();
    // Starts the background checks once: 120 s from now, then a day after the
    // end of each check.
    void startPeriodicChecks();

private:
    void scheduleCheck(double delay);
    void finishWithAlert(const QString &message, const QString &informative);
    // A check or an install the user asked for failed: it is logged and
    // the user told.
    void failed(const UpdateFailure &failure);
    void offer(const UpdateOffer &offer);

    UpdateSettings m_settings;
    QNetworkAccessManager &m_network;
    Scheduler &m_scheduler;
    UpdatePrompter &m_prompter;
    Install m_install;
    bool m_busy = false;
    // The next background check; it lives as long as the checks do.
    std::unique_ptr<Timer> m_periodic;
};
