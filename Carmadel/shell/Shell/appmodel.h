#pragma once

#include "Ports/gateintent.h"
#include "parentgate.h"

#include "rules/appmode.h"
#include "rules/approute.h"
#include "server/parentgatedecision.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <optional>

class ChildSide;
class LoginItems;
class ParentSide;

class Clock;
class Scheduler;
class Timer;
namespace Platform {
class Settings;
}

// The application's one model: which screen the window shows, which side
// runs (the child agent, the parent console), the mode chosen for this
// computer, the pending parent-gate request and the in-window toast. Every
// change that can alter the screen ends in reconcile(). Lives on the main
// thread for the whole process; routes nothing until `started` is set.
class AppModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(AppRoute::Screen screen READ screen NOTIFY screenChanged)
    Q_PROPERTY(std::optional<GateIntent> gate READ gate WRITE setGate NOTIFY gateChanged)
    Q_PROPERTY(std::optional<QString> toastText READ toastText NOTIFY toastTextChanged)
    Q_PROPERTY(bool settingsRequested READ settingsRequested WRITE setSettingsRequested NOTIFY settingsRequestedChanged)
    Q_PROPERTY(bool welcomeRequested READ welcomeRequested NOTIFY welcomeRequestedChanged)
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)

public:
    struct Collaborators
    {
        Platform::Settings &settings;
        Clock &clock;
        Scheduler &scheduler;
        ChildSide &child;
        ParentSide &parent;
        LoginItems &loginItems;
    };

    using GateCommandResult = ParentGate::CommandResult;

    // Loads the stored mode and identity and wires the two sides; routes
    // nothing.
    explicit AppModel(const Collaborators &collaborators, QObject *parent = nullptr);
    ~AppModel() override;

    // Published.
    AppRoute::Screen screen() const { return m_screen; }
    std::optional<GateIntent> gate() const { return m_gate; }
    void setGate(std::optional<GateIntent> gate);
    std::optional<QString> toastText() const { return m_toastText; }
    bool settingsRequested() const { return m_settingsRequested; }
    void setSettingsRequested(bool requested);
    bool welcomeRequested() const { return m_welcomeRequested; }
    QString language() const { return m_language; }

    ChildSide &child() const { return m_child; }
    ParentSide &parent() const { return m_parent; }

    // Quitting was allowed by a parent, the updater or a hand-off.
    bool authorizedQuit() const { return m_authorizedQuit; }
    void authorizeQuit() { m_authorizedQuit = true; }
    std::optional<AppMode> choice() const { return m_choice; }
    bool started() const { return m_started; }
    // Set once when launching has finished; reconcile() works from then on.
    void markStarted() { m_started = true; }
    // The keychain is read at start-up while the model starts: until it was
    // read, no parent session is known, and a lent computer is not lent
    // again for want of one.
    void keychainReadStarted() { m_keychainPending = true; }
    // The keychain was read at start-up, after the model was made and
    // perhaps after it started: both sides take the identity and the
    // session it holds.
    void keychainRead();
    // Whether the screen may still change once the start-up keychain read
    // returns: the keychain may hold a remembered parent session that routes
    // elsewhere, or tell a lent computer whether it is lent again.
    bool screenAwaitsKeychain() const;
    bool childStarted() const { return m_childStarted; }

    // Derived on every read.
    std::optional<AppRoute::DeviceKind> enrollmentKind() const;
    AppRoute::Input routeInput() const;
    // This computer is under the child's limits now.
    bool isManagedDevice() const;
    // The family name to show for this computer, when it is the signed-in
    // parent's family.
    std::optional<QString> managedFamilyName() const;

    // Language, toast and the server's removal of a lent identity.
    void setLanguage(const QString &choice);
    void toast(const QString &text);
    void managedIdentityRemoved();

    // Routing and the mode runtime.
    void reconcile();
    void choose(AppMode mode);
    void changeModeAuthorized();
    void logout();
    // Throws APIError; the model is unchanged by a failed call.
    QCoro::Task<> addThisDevice();
    void enterLending();
    // The gate's "home" action: an error text for the gate sheet, or nothing.
    QCoro::Task<std::optional<QString>> goHomeFromGate();
    // Throws APIError; the model is unchanged by a failed call.
    QCoro::Task<> leaveFamilyAuthorized(QString pin);
    // The application stopped being the active one.
    void leftApp();

    // Parent-gate actions.
    QCoro::Task<ParentGateDecision::Outcome> verifyGatePin(QString pin);
    // Throws APIError.
    QCoro::Task<> resetGatePin(QString email, QString password, QString newPin);
    QCoro::Task<GateCommandResult> runGateCommand(QString type, QJsonObject payload, QString pin);
    void gateOpened(const QString &pin);

Q_SIGNALS:
    void screenChanged();
    void gateChanged();
    void toastTextChanged();
    void settingsRequestedChanged();
    void welcomeRequestedChanged();
    void languageChanged();
    // After every reconcile and every change of language: the status item
    // redraws.
    void statusItemNeedsRefresh();

private:
    void dropLegacyLocalPin();
    void setScreen(AppRoute::Screen screen);
    void setToastText(std::optional<QString> text);
    void setWelcomeRequested(bool requested);
    void setChoice(std::optional<AppMode> choice);
    void persistChoice();
    void applyRuntime(const AppRoute::Input &input);
    void startChildSide();
    void stampInteractiveSwitch();
    void applicationStateChanged(Qt::ApplicationState state);

    Platform::Settings &m_settings;
    Clock &m_clock;
    Scheduler &m_scheduler;
    ChildSide &m_child;
    ParentSide &m_parent;
    LoginItems &m_loginItems;
    std::unique_ptr<ParentGate> m_gateActions;

    AppRoute::Screen m_screen = AppRoute::Screen::welcome;
    std::optional<GateIntent> m_gate;
    std::optional<QString> m_toastText;
    bool m_settingsRequested = false;
    bool m_welcomeRequested = false;
    QString m_language;
    bool m_authorizedQuit = false;
    std::optional<AppMode> m_choice;
    bool m_started = false;
    bool m_childStarted = false;
    bool m_keychainPending = false;
    // One timer per toast, each clearing its own text.
    std::map<quint64, std::unique_ptr<Timer>> m_toastTimers;
    quint64 m_nextToast = 0;
};
