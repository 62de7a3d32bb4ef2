#pragma once

#include "rootview.h"
#include "statusmenu.h"
#include "toastpanel.h"
#include "windowpresence.h"

#include "Ports/shellview.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class AppModel;
class LoginItems;
class MainWindow;
class Scheduler;
class Timer;
class StatusItem;
class Updater;

namespace Platform {
class Settings;
class WindowShape;
}

// What the shell shows on a desktop with Qt Widgets: the main window with
// the root view bound to the model, its menu bar, the tray item with its
// menu, and the floating toast. It tells both sides whether their screens can
// be seen as the window and the tray menu open and close.
class DesktopShellView final : public QObject, public ShellView
{
    Q_OBJECT

public:
    struct Collaborators
    {
        AppModel &model;
        Platform::Settings &settings;
        Scheduler &scheduler;
        LoginItems &loginItems;
        Updater &updater;
        // The floating toast's shape on the display.
        Platform::WindowShape &windowShape;
        // The screens and the gate sheet, as their subsystems build them.
        RootView::Factories screens;
        // Fills the child agent's part of the tray snapshot (its pairing
        // phase included), and the tray's ask entry.
        std::function<void(StatusMenuSnapshot &)> readChild;
        std::function<void()> askExtra;
        // Fills the parent console's part of the tray snapshot (requests and
        // devices); empty while the console has none to give.
        std::function<void(StatusMenuSnapshot &)> readParent;
        // False on the platform that shows no windows (no display opened):
        // no toast is drawn there, nobody would see it, and the notification
        // posted beside each of the agent's toasts carries its text.
        bool showsWindows = true;
    };

    explicit DesktopShellView(Collaborators collaborators, QObject *parent = nullptr);
    ~DesktopShellView() override;

    // ShellView
    void showWindow() override;
    bool windowShown() const override;
    void stayInBackground() override;
    void setupMainMenu() override;
    void setupStatusItem() override;
    void refreshStatusItem() override;
    void showToast(const QString &title, const QString &body) override;

    MainWindow *window() const { return m_window; }
    RootView *rootView() const { return m_root; }
    StatusItem *statusItem() const { return m_statusItem.get(); }
    // What the tray item shows now.
    StatusMenuSnapshot statusSnapshot() const;

    // The longest the tray icon waits for the first frame of a window shown.
    static constexpr double firstFrameWait = 1.0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ensureWindow();
    void bindRootView();
    void run(StatusAction action);
    void tellSides(bool visible);
    void showWindowThroughDelegate();
    void releaseSvgCode();
    void drawStatusItem();
    void awaitFirstFrame();
    void firstFrameShown();

    AppModel &m_model;
    Platform::Settings &m_settings;
    Scheduler &m_scheduler;
    LoginItems &m_loginItems;
    Updater &m_updater;
    RootView::Factories m_screens;
    std::function<void(StatusMenuSnapshot &)> m_readChild;
    std::function<void()> m_askExtra;
    std::function<void(StatusMenuSnapshot &)> m_readParent;

    const bool m_showsWindows;
    ToastPanel m_toasts;
    WindowPresence m_presence;
    QPointer<MainWindow> m_window;
    QPointer<RootView> m_root;
    std::unique_ptr<StatusItem> m_statusItem;
    bool m_statusRefreshPending = false;
    // Until the window shown first has drawn its first frame, or the wait
    // for it ended: the tray icon is drawn after it.
    bool m_awaitingFirstFrame = false;
    std::unique_ptr<Timer> m_firstFrameWait;
    // The SVG code's pages were released and nothing has drawn with it since.
    bool m_svgReleased = false;
};
