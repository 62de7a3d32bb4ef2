#include "mainwindow.h"

#include "UI/artwork.h"
#include "UI/confirmation.h"
#include "UI/screentext.h"
#include "rootview.h"

#include "base/diag.h"
#include "base/scheduler.h"
#include "base/settingskeys.h"
#include "server/appinfo.h"
#include "texts/mactext.h"

#include "Platform/settings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMenuBar>
#include <QScreen>

namespace {

const QString productName = QStringLiteral("Carmadel");

using ScreenText::text;

QKeySequence ctrl(char letter)
{
    return QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(Qt::Key_A + (letter - 'a'))));
}

// Sends a standard edit action to the focused widget when it has one.
void toFocus(const char *slot)
{
    if (QWidget *focus = QApplication::focusWidget())
        QMetaObject::invokeMethod(focus, slot);
}

} // namespace

MainWindow::MainWindow(RootView *root, Platform::Settings &settings, Scheduler &scheduler, QWidget *parent)
    : QMainWindow(parent)
    , m_settings(settings)
    , m_scheduler(scheduler)
{
    setWindowTitle(productName);
    setWindowIcon(QIcon(Artwork::appIconPath));
    // The window's minimum is its content's (RootView::smallest) with the
    // menu bar above it.
    setCentralWidget(root);
    buildMenuBar();
    const auto frame = m_settings.data(SettingsKeys::mainWindowFrame);
    if (!frame || !restoreGeometry(*frame)) {
        resize(1100, 750);
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
}

MainWindow::~MainWindow()
{
    if (m_frameSave)
        saveFrame();
}

void MainWindow::buildMenuBar()
{
    // As Linux desktops arrange a menu bar: File holds Close and Quit (the
    // window manager minimises; nothing hides an application here); the edit
    // commands; About under Help. Icons come from the desktop's icon theme
    // where it has them.
    const auto icon = [](const char *name) { return QIcon::fromTheme(QLatin1StringView(name)); };
    const auto worded = [this](QAction *action, const char *key) { m_words.append({action, key}); };
    QMenu *file = menuBar()->addMenu(QString());
    worded(file->menuAction(), "menu.file");
    worded(file->addAction(icon("window-close"), QString(), ctrl('w'), this, [this] { close(); }), "common.close");
    file->addSeparator();
    worded(file->addAction(icon("application-exit"), QString(), ctrl('q'), this, &MainWindow::quitRequested),
           "menu.quit");

    QMenu *edit = menuBar()->addMenu(QString());
    worded(edit->menuAction(), "menu.edit");
    worded(edit->addAction(icon("edit-cut"), QString(), ctrl('x'), this, [] { toFocus("cut"); }), "menu.cut");
    worded(edit->addAction(icon("edit-copy"), QString(), ctrl('c'), this, [] { toFocus("copy"); }), "menu.copy");
    worded(edit->addAction(icon("edit-paste"), QString(), ctrl('v'), this, [] { toFocus("paste"); }), "menu.paste");
    edit->addSeparator();
    worded(edit->addAction(icon("edit-select-all"), QString(), ctrl('a'), this, [] { toFocus("selectAll"); }),
           "common.select_all");

    QMenu *help = menuBar()->addMenu(QString());
    worded(help->menuAction(), "menu.help");
    worded(help->addAction(icon("help-about"), QString(), this, &MainWindow::showAbout), "menu.about");
    retranslate();
}

void MainWindow::retranslate()
{
    for (const auto &[action, key] : std::as_const(m_words))
        action->setText(text(key));
    // An open About sheet is shown again in the new words.
    if (m_about) {
        m_about->close();
        showAbout();
    }
}

void MainWindow::present()
{
    if (isMinimizedNow())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    Diag::log(QStringLiteral("WINDOW_CLOSED"), QStringLiteral("cửa sổ đóng, tiếp tục chạy nền"));
    withdraw();
}

void MainWindow::withdraw()
{
    // Hidden on a desktop without an application-wide hide: nothing of the
    // window is left to see, so it counts as closed.
    saveFrame();
    hide();
    Q_EMIT withdrawn();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const bool minimized = isMinimizedNow();
    if (minimized == m_minimized)
        return;
    m_minimized = minimized;
    Q_EMIT minimizedChanged(minimized);
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    frameChanged();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    frameChanged();
}

void MainWindow::frameChanged()
{
    if (!isVisible() || m_frameSave)
        return;
    m_frameSave = m_scheduler.singleShot(frameSaveDelay, frameSaveDelay, [this] { saveFrame(); });
}

void MainWindow::saveFrame()
{
    m_frameSave.reset();
    m_settings.setData(SettingsKeys::mainWindowFrame, saveGeometry());
}

void MainWindow::showAbout()
{
    auto *about
        = new AnswerSheet(text("menu.about"), productName + u" "_qs + AppInfo::version(), {text("common.close")}, this);
    m_about = about;
    about->open();
}
