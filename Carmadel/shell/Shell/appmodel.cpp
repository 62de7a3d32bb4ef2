/*
 * Holds the application's shared state and derives from it which kind of computer this is and what
 * routing needs. The constructor joins the child and parent sides through hooks and signals, in an
 * order that matters; changes in session, phase or self-enrolment then lead to reconcile().
 * routeInput() gathers the facts in one place, and both isManagedDevice(), which helps decide
 * whether a quit is blocked, and screenAwaitsKeychain() build on it. PIN gate work is passed on to
 * ParentGate.
 */
#include "appmodel.h"

#include "Ports/childside.h"
#include "Ports/parentside.h"
#include "loginitems.h"
#include "parentgate.h"

#include "Platform/settings.h"
#include "base/clock.h"
#include "base/scheduler.h"
#include "base/settingskeys.h"
#include "texts/desktoplang.h"
#include "texts/mactext.h"

#include <QGuiApplication>
#include <QPointer>

AppModel::AppModel(const Collaborators &collaborators, QObject *parent)
    : QObject(parent)
    , m_settings(collaborators.settings)
    , m_clock(collaborators.clock)
    , m_scheduler(collaborators.scheduler)
    , m_child(collaborators.child)
    , m_parent(collaborators.parent)
    , m_loginItems(collaborators.loginItems)
    , m_gateActions(std::make_unique<ParentGate>(m_child, m_parent))
    , m_language(DesktopLang::choice())
{
    dropLegacyLocalPin();
    m_choice = AppModes::fromRawValue(m_settings.string(SettingsKeys::appMode).value_or(QString()));
    m_child.loadIdentityForParent();

    // A lent computer is borrowed only while it holds a self-enrolled identity.
    if (m_settings.boolean(SettingsKeys::lendingActive) && !(m_child.isPaired() && m_child.selfEnrolled()))
        m_settings.setBoolean(SettingsKeys::lendingActive, false);

    // Both hooks are stored in the parent side, so they hold the model weakly and still answer
    // once it is gone: a command fails, and the computer counts as not managed.
    QPointer<AppModel> self(this);
    m_parent.localExecutor = [self](QString type, QJsonObject payload) -> QCoro::Task<ChildSide::CommandResult> {
        if (!self)
            co_return ChildSide::CommandResult{QStringLiteral("FAILED"),
                                               QStringLiteral("macOS: bộ điều khiển chưa sẵn sàng")};
        co_return co_await self->m_child.executeLocal(std::move(type), std::move(payload), std::nullopt);
    };
    m_parent.thisDeviceManaged = [self] { return self && self->m_child.isPaired(); };
    connect(&m_child, &ChildSide::managedIdentityRemoved, this, &AppModel::managedIdentityRemoved);
    connect(&m_child, &ChildSide::pairedStateChanged, this, &AppModel::statusItemNeedsRefresh);
    // Only with its hooks in place can the console tell a managed or lent
    // computer, where it restores no parent session.
    m_parent.restoreSessionOnLaunch();

    // Runs directly, unlike the queued reconcile below, so a request for settings is already
    // dropped when that runs after a lost session.
    connect(&m_parent, &ParentSide::hasSessionChanged, this, [this] {
        if (!m_parent.hasSession())
            setSettingsRequested(false);
    });
    // The change has taken effect by the time the queued reconcile runs.
    connect(&m_parent, &ParentSide::hasSessionChanged, this, &AppModel::reconcile, Qt::QueuedConnection);
    connect(&m_child, &ChildSide::phaseChanged, this, &AppModel::reconcile, Qt::QueuedConnection);
    connect(&m_child, &ChildSide::selfEnrolledChanged, this, &AppModel::reconcile, Qt::QueuedConnection);
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &AppModel::applicationStateChanged);
}

// The PIN and verifiers that earlier versions kept on the computer.
void AppModel::dropLegacyLocalPin()
{
    m_settings.remove(SettingsKeys::legacyMacParentPin);
    m_settings.remove(SettingsKeys::legacyMacParentPinHash);
    m_settings.remove(SettingsKeys::legacyFamilyPinVerifiers);
}

AppModel::~AppModel()
{
    m_parent.localExecutor = nullptr;
    m_parent.thisDeviceManaged = nullptr;
}

void AppModel::applicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive)
        reconcile();
    else
        leftApp();
}

// Signals only a real change, as the setters below do, so a slot may set the same value again
// without a loop.
void AppModel::setScreen(AppRoute::Screen screen)
{
    if (m_screen == screen)
        return;
    m_screen = screen;
    Q_EMIT screenChanged();
}

void AppModel::setGate(std::optional<GateIntent> gate)
{
    if (m_gate == gate)
        return;
    m_gate = gate;
    Q_EMIT gateChanged();
}

void AppModel::setToastText(std::optional<QString> text)
{
    if (m_toastText == text)
        return;
    m_toastText = std::move(text);
    Q_EMIT toastTextChanged();
}

void AppModel::setSettingsRequested(bool requested)
{
    if (m_settingsRequested == requested)
        return;
    m_settingsRequested = requested;
    Q_EMIT settingsRequestedChanged();
}

void AppModel::setWelcomeRequested(bool requested)
{
    if (m_welcomeRequested == requested)
        return;
    m_welcomeRequested = requested;
    Q_EMIT welcomeRequestedChanged();
}

void AppModel::keychainRead()
{
    // Falls first, so a slot that asks screenAwaitsKeychain() during the two calls gets false. The
    // child side goes before the parent side, whose restore depends on whether this computer is
    // paired.
    m_keychainPending = false;
    m_child.keychainRead();
    m_parent.restoreSessionOnLaunch();
}

// Tells whether the screen could still change once the keychain is read. A lending computer waits
// in any case; otherwise the route is worked out twice, as things stand and as if the remembered
// session were back, and only a difference is worth waiting for. With a session already present
// both inputs are equal, so the answer is false.
bool AppModel::screenAwaitsKeychain() const
{
    if (!m_keychainPending)
        return false;
    const AppRoute::Input now = routeInput();
    if (now.enrollment == AppRoute::DeviceKind::lending)
        return true;
    if (!m_parent.rememberSession())
        return false;
    AppRoute::Input restored = now;
    restored.session = true;
    return AppRoute::route(restored) != AppRoute::route(now);
}

std::optional<AppRoute::DeviceKind> AppModel::enrollmentKind() const
{
    if (!m_child.isPaired())
        return std::nullopt;
    return m_child.selfEnrolled() ? AppRoute::DeviceKind::lending : AppRoute::DeviceKind::child;
}

AppRoute::Input AppModel::routeInput() const
{
    AppRoute::Input input;
    input.enrollment = enrollmentKind();
    input.borrowing = m_settings.boolean(SettingsKeys::lendingActive);
    input.session = m_parent.hasSession();
    input.settingsRequested = m_settingsRequested;
    input.legacySolo = m_choice == AppMode::solo;
    input.chosePairing = m_choice == AppMode::child;
    input.choseParent = m_choice == AppMode::parent;
    input.welcomeRequested = m_welcomeRequested;
    return input;
}

// The solo choice counts even with no enrolment. A child enrolment counts while the child side is
// active; a lending one also needs the borrowing flag, so a self-enrolled computer that is not
// lent out may quit without the PIN gate.
bool AppModel::isManagedDevice() const
{
    const AppRoute::Input input = routeInput();
    if (input.legacySolo)
        return true;
    if (!input.enrollment)
        return false;
    if (*input.enrollment == AppRoute::DeviceKind::child)
        return m_child.isActive();
    return input.borrowing && m_child.isActive();
}

std::optional<QString> AppModel::managedFamilyName() const
{
    if (!m_child.isPaired())
        return std::nullopt;
    const auto familyId = m_settings.string(SettingsKeys::parentFamilyId);
    auto name = m_settings.string(SettingsKeys::parentFamilyName);
    // The name is used only if it was stored with the child's own family id, so another family's
    // name is not shown; an empty name counts as none.
    if (!familyId || *familyId != m_child.familyId() || !name || name->isEmpty())
        return std::nullopt;
    return name;
}

void AppModel::setLanguage(const QString &choice)
{
    DesktopLang::setChoice(choice);
    const QString stored = DesktopLang::choice();
    if (m_language != stored) {
        m_language = stored;
        Q_EMIT languageChanged();
    }
    // These texts were translated when they were set, so they are dropped instead of staying in
    // the former language.
    m_parent.setBanner(std::nullopt);
    setToastText(std::nullopt);
    m_child.dropLocalizedNotes();
    Q_EMIT statusItemNeedsRefresh();
}

void AppModel::toast(const QString &text)
{
    setToastText(text);
    // Each toast has its own timer entry: with A shown and then B, A's timer finds B's text and
    // leaves it, and B's own timer clears it.
    const quint64 id = m_nextToast++;
    // A newer toast is not cut short by the timer of an older one.
    m_toastTimers[id] = m_scheduler.singleShot(3, 0, [this, id, text] {
        if (m_toastText == text)
            setToastText(std::nullopt);
        m_toastTimers.erase(id);
    });
}

// Turns the computer over to parent use once its managed identity is gone. The lending flag, the
// settings request and the choice all feed routeInput(), so they are settled before reconcile();
// the choice is also stored, or the next start would read the old mode.
void AppModel::managedIdentityRemoved()
{
    m_settings.setBoolean(SettingsKeys::lendingActive, false);
    setSettingsRequested(false);
    setChoice(AppMode::parent);
    persistChoice();
    m_childStarted = false;
    reconcile();
    toast(MacText::t(QStringLiteral("lending.removed")));
}

// Changes memory only; persistChoice() has to follow for the choice to outlast this run.
void AppModel::setChoice(std::optional<AppMode> choice)
{
    m_choice = choice;
}

void AppModel::persistChoice()
{
    if (m_choice)
        m_settings.setString(SettingsKeys::appMode, AppModes::rawValue(*m_choice));
    else
        m_settings.remove(SettingsKeys::appMode);
}

// The strings are taken by value, here and in the next two, because the caller's own may be gone
// while the coroutine waits.
QCoro::Task<ParentGateDecision::Outcome> AppModel::verifyGatePin(QString pin)
{
    co_return co_await m_gateActions->verifyPin(std::move(pin));
}

QCoro::Task<> AppModel::resetGatePin(QString email, QString password, QString newPin)
{
    co_await m_gateActions->resetPin(std::move(email), std::move(password), std::move(newPin));
}

QCoro::Task<AppModel::GateCommandResult> AppModel::runGateCommand(QString type, QJsonObject payload, QString pin)
{
    co_return co_await m_gateActions->runCommand(std::move(type), std::move(payload), std::move(pin));
}

void AppModel::gateOpened(const QString &pin)
{
    m_gateActions->opened(pin);
}
