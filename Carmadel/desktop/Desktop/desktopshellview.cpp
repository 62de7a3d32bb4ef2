#include "desktopshellview.h"

#include "UI/confirmation.h"
#include "UI/uifont.h"
#include "mainwindow.h"
#include "statusitem.h"

#include "Ports/childside.h"
#include "Ports/parentside.h"
#include "Ports/updater.h"
#include "Shell/appdelegate.h"
#include "Shell/appmodel.h"
#include "Shell/loginitems.h"
#include "base/residentpages.h"
#include "base/scheduler.h"

#include <QApplication>
#include <QDesktopServices>
#include <QTimer>
#include <QWindow>

namespace {

QString intentName(GateIntent intent)
{
    switch (intent) {
    case GateIntent::childMenu:
        return QStringLiteral("childMenu");
    case GateIntent::quit:
        return QStringLiteral("quit");
    case GateIntent::update:
        return QStringLiteral("update");
    }
    return {};
}

} // namespace

DesktopShellView::DesktopShellView(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_model(collaborators.model)
    , m_settings(collaborators.settings)
    , m_scheduler(collaborators.scheduler)
    , m_loginItems(collaborators.loginItems)
    , m_updater(collaborators.updater)
    , m_screens(std::move(collaborators.screens))
    , m_readChild(std::move(collaborators.readChild))
    , m_askExtra(std::move(collaborators.askExtra))
    , m_readParent(std::move(collaborators.readParent))
    , m_showsWindows(collaborators.showsWindows)
    , m_toasts(collaborators.scheduler, collaborators.windowShape, ToastProcess::ofThisExecutable())
{
    if (!m_screens.openUrl)
        m_screens.openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    // The interface's font, from the start and in every menu: Han characters
    // take the forms of the language's region. Set before the window's
    // content follows a new language.
    const auto font = [] { QApplication::setFont(UiFont::font(13)); };
    connect(&m_model, &AppModel::languageChanged, this, font);
    font();
}

DesktopShellView::~DesktopShellView()
{
    delete m_window;
}

void DesktopShellView::ensureWindow()
{
    if (m_window)
        return;
    m_root = new RootView(m_screens, m_model.screen(), m_model.language());
    bindRootView();
    m_window = new MainWindow(m_root, m_settings, m_scheduler);
    connect(&m_model, &AppModel::languageChanged, m_window, &MainWindow::retranslate);
    connect(m_window, &MainWindow::withdrawn, this, [this] {
        tellSides(m_presence.windowClosed());
        releaseSvgCode();
    });
    connect(m_window, &MainWindow::minimizedChanged, this, [this](bool minimized) {
        tellSides(minimized ? m_presence.windowMinimized() : m_presence.windowRestored());
    });
    connect(m_window, &MainWindow::quitRequested, this, [] {
        if (AppDelegate *delegate = AppDelegate::shared())
            delegate->requestQuit();
    });
}

void DesktopShellView::bindRootView()
{
    RootView &root = *m_root;
    const auto screen = [this] { m_root->setScreen(m_model.screen()); };
    const auto gate = [this] {
        const auto intent = m_model.gate();
        m_root->setGate(intent ? std::optional(intentName(*intent)) : std::nullopt);
    };
    const auto toast = [this] { m_root->setToastText(m_model.toastText()); };
    const auto language = [this] { m_root->setLanguage(m_model.language()); };
    const auto phase = [this] {
        StatusMenuSnapshot child;
        if (m_readChild)
            m_readChild(child);
        m_root->setChildPairing(child.childPairing);
    };
    connect(&m_model, &AppModel::screenChanged, &root, screen);
    connect(&m_model, &AppModel::gateChanged, &root, gate);
    connect(&m_model, &AppModel::toastTextChanged, &root, toast);
    connect(&m_model, &AppModel::languageChanged, &root, language);
    connect(&m_model.child(), &ChildSide::phaseChanged, &root, phase);
    connect(&root, &RootView::languagePicked, &m_model, &AppModel::setLanguage);
    connect(&root, &RootView::gateClosed, &m_model, [this] { m_model.setGate(std::nullopt); });
    phase();
    language();
    screen();
    toast();
    gate();
}

void DesktopShellView::showWindow()
{
    const bool first = !m_window;
    ensureWindow();
    m_svgReleased = false;
    m_window->present();
    m_presence.windowShown();
    if (first)
        awaitFirstFrame();
}

void DesktopShellView::awaitFirstFrame()
{
    // Until the window system exposes the window (on X11 a round trip to the
    // server and the window manager), the event loop serves what was queued;
    // the tray icon drawn then would only delay the window's first frame.
    QWindow *handle = m_window->windowHandle();
    if (!handle || handle->isExposed())
        return;
    m_awaitingFirstFrame = true;
    handle->installEventFilter(this);
    // A window the window system never exposes (on another workspace, say)
    // keeps the icon from the tray no longer than this.
    m_firstFrameWait = m_scheduler.singleShot(firstFrameWait, firstFrameWait / 10, [this] { firstFrameShown(); });
}

bool DesktopShellView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && m_window && watched == m_window->windowHandle()
        && m_window->windowHandle()->isExposed()) {
        // The expose paints and flushes the window before it returns; what
        // waited runs at the next turn of the loop.
        watched->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] { firstFrameShown(); });
    }
    return QObject::eventFilter(watched, event);
}

void DesktopShellView::firstFrameShown()
{
    if (!m_awaitingFirstFrame)
        return;
    m_awaitingFirstFrame = false;
    m_firstFrameWait.reset();
    if (m_window && m_window->windowHandle())
        m_window->windowHandle()->removeEventFilter(this);
    if (m_statusRefreshPending)
        drawStatusItem();
}

bool DesktopShellView::windowShown() const
{
    return m_window && m_window->isVisible() && !m_window->isMinimizedNow();
}

void DesktopShellView::stayInBackground()
{
    // A desktop without a dock keeps hidden windows out of the task bar by
    // itself.
}

void DesktopShellView::setupMainMenu()
{
    // The menu bar belongs to the window and is built with it, when the
    // window is first shown: an agent in the background builds no window.
}

void DesktopShellView::setupStatusItem()
{
    if (m_statusItem)
        return;
    m_statusItem = std::make_unique<StatusItem>([this] { return statusSnapshot(); });
    connect(m_statusItem.get(), &StatusItem::actionTriggered, this, &DesktopShellView::run);
    connect(m_statusItem.get(), &StatusItem::menuOpenChanged, this,
            [this](bool open) { tellSides(open ? m_presence.menuOpened() : m_presence.menuClosed()); });
    refreshStatusItem();
}

void DesktopShellView::refreshStatusItem()
{
    // Drawn once the event loop turns, once for every change made until
    // then: a start or a command changes the state many times in one turn.
    if (!m_statusItem || m_statusRefreshPending)
        return;
    m_statusRefreshPending = true;
    QTimer::singleShot(0, this, [this] {
        if (!m_awaitingFirstFrame)
            drawStatusItem();
    });
}

void DesktopShellView::drawStatusItem()
{
    m_statusRefreshPending = false;
    m_statusItem->refresh();
    releaseSvgCode();
}

void DesktopShellView::releaseSvgCode()
{
    // The SVG code drew the pictures the tray icon keeps, and runs again only
    // while the window shows the mascot: its pages are given back once the
    // icon is drawn with no window open, and when the window closes. Read
    // while the window opens, the process's map would only delay its first
    // frame, and the pages would be needed again at its next paint.
    if (m_svgReleased || windowShown())
        return;
    ResidentPages::releaseLibraries({QStringLiteral("libQt6Svg.so")});
    m_svgReleased = true;
}

void DesktopShellView::showToast(const QString &title, const QString &body)
{
    // Drawn unseen, a toast would load the text stack into the agent for the
    // rest of its run.
    if (!m_showsWindows)
        return;
    m_toasts.show(title, body);
}

StatusMenuSnapshot DesktopShellView::statusSnapshot() const
{
    StatusMenuSnapshot snapshot;
    snapshot.screen = m_model.screen();
    snapshot.managed = m_model.isManagedDevice();
    if (m_readChild)
        m_readChild(snapshot);
    snapshot.solo = m_model.routeInput().legacySolo;
    snapshot.launchAtLogin = m_loginItems.parentLaunchAtLogin();
    if (m_readParent)
        m_readParent(snapshot);
    return snapshot;
}

void DesktopShellView::showWindowThroughDelegate()
{
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->showWindow();
    else
        showWindow();
}

void DesktopShellView::run(StatusAction action)
{
    switch (action) {
    case StatusAction::none:
        break;
    case StatusAction::askExtra:
        if (m_askExtra)
            m_askExtra();
        break;
    case StatusAction::parentLogout:
        // The same question as the window's own sign-out, over the window.
        showWindowThroughDelegate();
        if (m_window)
            Confirmation::askSignOut(m_root && m_root->content() ? m_root->content() : m_window.data(),
                                     [this] { m_model.logout(); });
        break;
    case StatusAction::toggleParentLogin:
        m_loginItems.setParentLaunchAtLogin(!m_loginItems.parentLaunchAtLogin());
        break;
    case StatusAction::checkForUpdate:
        if (m_model.isManagedDevice()) {
            showWindowThroughDelegate();
            m_model.setGate(GateIntent::update);
        } else {
            m_updater.checkInteractively();
        }
        break;
    case StatusAction::openWindow:
        showWindowThroughDelegate();
        break;
    case StatusAction::parentMenu:
        showWindowThroughDelegate();
        m_model.setGate(GateIntent::childMenu);
        break;
    case StatusAction::quit:
        if (AppDelegate *delegate = AppDelegate::shared())
            delegate->requestQuit();
        break;
    }
}

void DesktopShellView::tellSides(bool visible)
{
    m_model.child().setUIVisible(visible);
    m_model.parent().setUIVisible(visible);
}
