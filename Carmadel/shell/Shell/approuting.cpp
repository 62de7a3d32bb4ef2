// The routing and the mode runtime of the application model.
#include "appmodel.h"

#include "Ports/childside.h"
#include "Ports/parentside.h"
#include "loginitems.h"

#include "Platform/launchagent.h"
#include "Platform/settings.h"
#include "base/clock.h"
#include "base/diag.h"
#include "base/settingskeys.h"
#include "server/apierror.h"
#include "texts/mactext.h"

#include <QPointer>

using AppRoute::DeviceKind;
using AppRoute::Screen;

// LaunchSequence takes the distance between this stamp and its own clock; below 15 seconds it
// shows the window even for a background start. A stamp of 1000 read at 1012 gives 12 and shows
// it, while at 1015 the other rules decide.
void AppModel::stampInteractiveSwitch()
{
    m_settings.setNumber(SettingsKeys::interactiveModeSwitchAt, m_clock.now().epochSeconds());
}

// Settles the stored mode first, then lending, then the screen, and last the running sides. The
// later stages call routeInput() again because an earlier one may have changed the choice, the
// lending flag or a request. Until markStarted() a call changes nothing.
void AppModel::reconcile()
{
    if (!m_started)
        return;

    const AppRoute::Input first = routeInput();
    // The mode follows the enrollment.
    if (first.enrollment && !first.legacySolo) {
        // Only a child enrollment gives the child mode; a lending computer keeps the parent mode
        // even while it is lent.
        const AppMode wanted = *first.enrollment == DeviceKind::child ? AppMode::child : AppMode::parent;
        if (m_choice != wanted) {
            setChoice(wanted);
            persistChoice();
        }
    }

    if (first.enrollment == DeviceKind::lending) {
        // A parent's session that the keychain may hold keeps the computer
        // out of lending: before it was read, it is not lent again.
        if (!m_keychainPending && AppRoute::shouldResumeBorrowing(first)) {
            m_settings.setBoolean(SettingsKeys::lendingActive, true);
            stampInteractiveSwitch();
            Diag::log(QStringLiteral("LENDING_RESUMED"),
                      QStringLiteral("máy cho mượn không còn phiên phụ huynh: bật lại cho mượn"));
        } else if (AppRoute::shouldEndBorrowing(first)) {
            m_settings.setBoolean(SettingsKeys::lendingActive, false);
            setSettingsRequested(false);
            Diag::log(QStringLiteral("LENDING_PAUSED"),
                      QStringLiteral("ba mẹ đăng nhập sau PIN: kết thúc cho mượn, vẫn ở trong gia đình"));
        }
    }

    if (AppRoute::shouldEndLegacySolo(routeInput())) {
        setChoice(AppMode::parent);
        persistChoice();
        setSettingsRequested(false);
    }

    AppRoute::Input input = routeInput();
    setScreen(AppRoute::route(input));
    // Reaching either of these screens uses up the welcome request, and the input is read again so
    // that applyRuntime() does not work from the old one.
    if (m_screen == Screen::parentHome || m_screen == Screen::child) {
        setWelcomeRequested(false);
        input = routeInput();
    }
    applyRuntime(input);
    Q_EMIT statusItemNeedsRefresh();
}

// The stored identity is loaded before isPaired() is asked, since the answer decides between
// enforcing at once and starting to pair.
void AppModel::startChildSide()
{
    m_child.loadStoredIdentity();
    m_child.installSystemObservers();
    m_child.requestNotificationPermission();
    if (m_child.isPaired())
        m_child.enterActive();
    else
        m_child.beginPairing();
}

// Runs on every reconcile, so m_childStarted keeps a running child side from being started twice.
// An old solo set-up goes before the other cases. A lending computer wants the child side only
// while borrowing, and one without enrollment only after pairing was chosen.
void AppModel::applyRuntime(const AppRoute::Input &input)
{
    const bool childWanted = input.enrollment == DeviceKind::child
        || (input.enrollment == DeviceKind::lending && input.borrowing) || (!input.enrollment && input.chosePairing);
    if (input.legacySolo) {
        if (!m_childStarted) {
            m_child.startSolo();
            m_childStarted = true;
            m_loginItems.ensureChildAgent(false);
        }
    } else if (childWanted) {
        if (!m_childStarted) {
            startChildSide();
            m_childStarted = true;
            m_loginItems.ensureChildAgent(false);
        }
    } else if (m_childStarted) {
        // Clearing the flag lets a later reconcile go through the whole start again, for instance
        // when the computer is lent once more.
        m_child.suspendEnforcement();
        m_childStarted = false;
    }

    if (m_screen == Screen::parentHome) {
        m_parent.start();
        if (!AppRoute::isRestricted(input))
            m_loginItems.ensureParentLoginItem();
    } else if (m_parent.signedIn()) {
        m_parent.pauseSync();
    }
}

// On a restricted computer the settings and welcome requests do not outlast the application being
// active: both are dropped together with any open gate. A gate that is open without either request
// stays, because the first test returns.
void AppModel::leftApp()
{
    if (!m_settingsRequested && !m_welcomeRequested)
        return;
    if (!AppRoute::isRestricted(routeInput()))
        return;
    setSettingsRequested(false);
    setWelcomeRequested(false);
    setGate(std::nullopt);
    reconcile();
}

void AppModel::choose(AppMode mode)
{
    if (mode == AppMode::solo)
        return;
    // A restricted computer never stores a new choice here. Choosing the child mode closes the
    // welcome and the settings; the parent mode only asks for the settings, and routing decides
    // what that shows.
    if (AppRoute::isRestricted(routeInput())) {
        if (mode == AppMode::child) {
            setWelcomeRequested(false);
            setSettingsRequested(false);
        } else {
            setSettingsRequested(true);
        }
        reconcile();
        return;
    }
    if (mode == AppMode::child) {
        // The stamp is synced at once so that a process started right after the switch can read
        // it.
        stampInteractiveSwitch();
        m_settings.sync();
    }
    setChoice(mode);
    persistChoice();
    reconcile();
}

void AppModel::changeModeAuthorized()
{
    setGate(std::nullopt);
    if (isManagedDevice()) {
        toast(MacText::t(QStringLiteral("gate.need_login")));
        return;
    }
    // This is a computer that chose the child mode but has no enrollment yet. The flag is cleared
    // by hand because the child side was just told to forget, so applyRuntime() has nothing left
    // to suspend.
    if (m_choice == AppMode::child && !enrollmentKind()) {
        m_child.forgetForModeChange();
        m_childStarted = false;
    }
    if (m_parent.hasSession()) {
        logout();
        m_loginItems.agent().unregisterLoginItem();
    }
    // With an enrollment the choice stays, as reconcile() derives the mode from it.
    if (!enrollmentKind()) {
        setChoice(std::nullopt);
        persistChoice();
    }
    reconcile();
}

void AppModel::logout()
{
    setSettingsRequested(false);
    m_parent.logout();
    if (!enrollmentKind() && m_choice == AppMode::parent) {
        setChoice(std::nullopt);
        persistChoice();
    }
    reconcile();
}

QCoro::Task<> AppModel::addThisDevice()
{
    QPointer<AppModel> self(this);
    const QString parentFamily = m_settings.string(SettingsKeys::parentFamilyId).value_or(QString());
    // A computer already paired with the parent's own family is lent without enrolling again. The
    // test for an empty id keeps a missing parent family from counting as a match.
    if (m_child.isPaired() && !parentFamily.isEmpty() && parentFamily == m_child.familyId()) {
        enterLending();
        co_return;
    }
    const ParentSide::Enrollment enrollment = co_await m_parent.selfEnroll();
    // The model may be destroyed while the call is under way, so no member is touched before this
    // test.
    if (!self)
        co_return;
    // The identity is adopted before enterLending(), which refuses a computer that is not paired.
    m_child.adoptSelfEnrollment(enrollment.deviceId, enrollment.familyId, enrollment.secret, enrollment.name);
    enterLending();
}

void AppModel::enterLending()
{
    if (!m_child.isPaired()) {
        toast(MacText::t(QStringLiteral("self.not_managed")));
        return;
    }
    m_settings.setBoolean(SettingsKeys::lendingActive, true);
    stampInteractiveSwitch();
    setSettingsRequested(false);
    reconcile();
    Diag::log(QStringLiteral("LENDING_ON"), QStringLiteral("ba mẹ cho con mượn máy này"));
    toast(MacText::t(QStringLiteral("add.lend_started")));
}

// Without a session the welcome screen opens at once. Otherwise the server's answer decides: a
// valid session opens the settings, a rejected one is signed out and leads to the welcome screen,
// and an unreachable server leaves the gate open and returns a text for it.
QCoro::Task<std::optional<QString>> AppModel::goHomeFromGate()
{
    QPointer<AppModel> self(this);
    const auto showWelcome = [this] {
        setGate(std::nullopt);
        setSettingsRequested(false);
        setWelcomeRequested(true);
        reconcile();
    };
    if (!m_parent.hasSession()) {
        showWelcome();
        co_return std::nullopt;
    }
    std::optional<QString> familyId;
    if (m_child.isPaired())
        familyId = m_child.familyId();
    const ParentSide::SessionCheck check = co_await m_parent.checkSession(familyId);
    if (!self)
        co_return std::nullopt;
    switch (check) {
    case ParentSide::SessionCheck::valid:
        setGate(std::nullopt);
        setSettingsRequested(true);
        reconcile();
        co_return std::nullopt;
    case ParentSide::SessionCheck::rejected:
        m_parent.logout();
        showWelcome();
        co_return std::nullopt;
    case ParentSide::SessionCheck::unreachable:
        break;
    }
    co_return MacText::t(QStringLiteral("gate.settings_need_network"));
}

QCoro::Task<> AppModel::leaveFamilyAuthorized(QString pin)
{
    QPointer<AppModel> self(this);
    // Read before the unpairing, which may take away the identity this answer depends on. If
    // selfUnpair() throws, none of the changes below happen.
    const bool wasSelfEnrolled = m_child.selfEnrolled();
    co_await m_child.selfUnpair(std::move(pin), m_parent.accessToken());
    if (!self)
        co_return;
    setGate(std::nullopt);
    m_settings.setBoolean(SettingsKeys::lendingActive, false);
    setSettingsRequested(false);
    m_childStarted = false;
    // A parent who enrolled this computer returns to the parent mode; on any other computer the
    // mode has to be chosen again.
    setChoice(wasSelfEnrolled ? std::optional(AppMode::parent) : std::nullopt);
    persistChoice();
    reconcile();
}
