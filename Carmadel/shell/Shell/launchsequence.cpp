#include "launchsequence.h"

#include "Ports/shellview.h"
#include "Ports/updater.h"
#include "appdelegate.h"
#include "appmodel.h"
#include "loginitems.h"

#include "Platform/launchagent.h"
#include "Platform/poweroff.h"
#include "Platform/settings.h"
#include "base/buildconfig.h"
#include "base/clock.h"
#include "base/diag.h"
#include "base/scheduler.h"
#include "base/settingskeys.h"
#include "server/appinfo.h"
#include "server/carmadelserver.h"

#include <QPointer>
#include <QTimer>

#include <cmath>

namespace {

const QString backgroundFlag = QStringLiteral("--background");

} // namespace

QString LaunchContext::loginItemFlag()
{
    return QStringLiteral("--launched-at-login");
}

LaunchContext LaunchContext::of(const QStringList &arguments, const QString &serviceName)
{
    LaunchContext context;
    context.arguments = arguments;
    context.launchedByAgent = serviceName == LoginItems::agentLabel();
    context.launchedAsLoginItem = context.has(loginItemFlag());
    return context;
}

bool WindowRule::showsWindow(const Facts &facts)
{
    if (facts.sinceModeSwitch < 15 || facts.showRequested)
        return true;
    if (facts.background)
        return false;
    if (facts.launchedByAgent && facts.managed)
        return false;
    return !(facts.launchedAsLoginItem && facts.screen == AppRoute::Screen::parentHome);
}

bool WindowRule::opensForAnyState(const LaunchContext &context)
{
    return !context.has(backgroundFlag) && !context.launchedByAgent && !context.launchedAsLoginItem;
}

LaunchSequence::LaunchSequence(Collaborators collaborators, LaunchContext context, QObject *parent)
    : QObject(parent)
    , m_c(std::move(collaborators))
    , m_context(std::move(context))
{
}

LaunchSequence::~LaunchSequence() = default;

QCoro::Task<LaunchSequence::Outcome> LaunchSequence::run()
{
    AppModel &model = m_c.delegate.model();
    // A termination is heard from the first step on, a job's included.
    connect(&m_c.delegate, &AppDelegate::ending, this, [this] { m_ending = true; });
    connect(&m_c.powerOff, &Platform::PowerOff::announced, this, [this] { m_c.delegate.noteSystemShuttingDown(); });
    connect(&m_c.powerOff, &Platform::PowerOff::withdrawn, this, [this] { m_c.delegate.noteShutdownWithdrawn(); });
    connect(&m_c.powerOff, &Platform::PowerOff::terminationRequested, this, [this](const QString &cause) {
        m_c.delegate.noteTerminationSignal(cause);
        m_c.delegate.requestQuit();
    });

    const bool afterModeChange = m_context.has(QStringLiteral("--after-mode-change"));
    // A managed child computer keeps its agent: only a parent changes the mode.
    if ((m_context.has(QStringLiteral("--unregister-agent")) || afterModeChange) && model.isManagedDevice()) {
        m_c.printError(
            QStringLiteral("Carmadel: máy con đang được quản lý; chỉ ba mẹ đổi được chế độ trong ứng dụng\n"));
        m_c.delegate.endProcess(1);
        co_return Outcome::ending;
    }
    if (const auto job
        = CommandLineJobs::parse(m_context.arguments, QString::fromLatin1(BuildConfig::bundleIdentifier))) {
        m_c.jobs.run(*job);
        co_return Outcome::job;
    }

    upkeepAgent();
    if (afterModeChange)
        m_c.loginItems.unregisterChildAgent();
    if (!handshake(afterModeChange))
        co_return Outcome::ending;

    // The keychain is read once this process holds the single instance,
    // without a prompt (a locked item is waited for later), and nothing of
    // the child side waits for it: a paired computer enforces its stored
    // limits from the start, and only its service calls wait for the secret.
    QPointer self(this);
    model.keychainReadStarted();
    QCoro::Task<> keychain = m_c.readKeychain();

    Diag::log(QStringLiteral("APP_START"),
              QStringLiteral("phiên bản %1 (%2), do launch agent giữ chạy nền: %3")
                  .arg(AppInfo::version(), AppInfo::build(),
                       m_context.launchedByAgent ? QStringLiteral("true") : QStringLiteral("false")));
    // Every call to the service fails at once with its own text; this says why.
    if (const QUrl service = CarmadelServer::baseURL(); CarmadelServer::isPlaceholder(service))
        Diag::log(QStringLiteral("NO_SERVICE"),
                  QStringLiteral("chưa có địa chỉ dịch vụ gia đình: %1 là địa chỉ giữ chỗ, không tới được máy chủ "
                                 "nào; dựng lại với -DCARMADEL_SERVER_URL=<địa chỉ dịch vụ> (bản dev: biến môi "
                                 "trường CARMADEL_SERVER_URL)")
                      .arg(service.toString()));

    m_c.delegate.view().setupMainMenu();
    m_c.delegate.view().setupStatusItem();
    // The updater's upkeep and the write of the settings to disk wait until
    // the event loop turns: nothing of the start needs them done, and a
    // start that waits for files and the disk answers its events late.
    afterLoopTurns([this] {
        m_c.updater.finishInterruptedInstall();
        m_c.updater.startPeriodicChecks();
    });

    model.markStarted();
    model.reconcile();
    afterLoopTurns([this] { m_c.settings.sync(); });

    // Routing to a remembered parent session, and so the window, waits for
    // the keychain; a window whose screen the keychain cannot change opens
    // while it is read.
    const bool windowAwaitsKeychain = model.screenAwaitsKeychain();
    if (!windowAwaitsKeychain)
        showWindowIfRuleSays();
    co_await std::move(keychain);
    if (!self || m_ending)
        co_return Outcome::ending;
    model.keychainRead();
    model.reconcile();
    if (windowAwaitsKeychain)
        showWindowIfRuleSays();
    co_return Outcome::running;
}

void LaunchSequence::afterLoopTurns(std::function<void()> step)
{
    QTimer::singleShot(0, this, [this, step = std::move(step)] {
        if (!m_ending)
            step();
    });
}

void LaunchSequence::upkeepAgent()
{
    if (m_context.launchedByAgent)
        return;
    if (m_context.has(QStringLiteral("--restore-agent")))
        m_c.loginItems.ensureChildAgent(true);
    else if (m_c.loginItems.agent().isEnabled())
        m_c.loginItems.ensureChildAgent(false);
}

bool LaunchSequence::handshake(bool afterModeChange)
{
    connect(&m_c.instances, &Platform::InstanceChannel::received, this, &LaunchSequence::received);
    if (m_c.instances.claim())
        return true;
    // An agent start, or a relaunch after a change of mode, takes over from
    // the running instance; a start by the user brings that one forward.
    if (m_context.launchedByAgent || afterModeChange) {
        m_c.instances.send(Platform::InstanceChannel::Message::handoff);
        return true;
    }
    m_c.instances.send(Platform::InstanceChannel::Message::show);
    m_exit = m_c.scheduler.singleShot(0.25, 0, [this] { m_c.delegate.endProcess(0); });
    return false;
}

void LaunchSequence::received(Platform::InstanceChannel::Message message)
{
    const bool show = message == Platform::InstanceChannel::Message::show;
    Diag::log(QStringLiteral("INSTANCE_MESSAGE"), show ? QStringLiteral("show") : QStringLiteral("handoff"));
    switch (message) {
    case Platform::InstanceChannel::Message::show:
        m_showRequested = true;
        m_c.delegate.showWindow();
        break;
    case Platform::InstanceChannel::Message::handoff:
        if (m_context.launchedByAgent)
            return;
        if (m_c.delegate.view().windowShown()) {
            m_c.instances.answerShow();
            m_exit = m_c.scheduler.singleShot(0.15, 0, [this] { giveWay(); });
        } else {
            giveWay();
        }
        break;
    }
}

void LaunchSequence::giveWay()
{
    m_c.delegate.model().authorizeQuit();
    m_c.delegate.requestQuit();
}

void LaunchSequence::showWindowIfRuleSays()
{
    WindowRule::Facts facts;
    facts.sinceModeSwitch
        = std::abs(m_c.clock.now().epochSeconds() - m_c.settings.number(SettingsKeys::interactiveModeSwitchAt));
    facts.showRequested = m_showRequested;
    facts.background = m_context.has(backgroundFlag);
    facts.launchedByAgent = m_context.launchedByAgent;
    facts.managed = m_c.delegate.model().isManagedDevice();
    facts.launchedAsLoginItem = m_context.launchedAsLoginItem;
    facts.screen = m_c.delegate.model().screen();
    if (WindowRule::showsWindow(facts))
        m_c.delegate.showWindow();
    else
        m_c.delegate.view().stayInBackground();
}
