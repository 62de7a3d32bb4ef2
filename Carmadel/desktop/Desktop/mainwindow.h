#pragma once

#include <QDialog>
#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <memory>

class RootView;
class Scheduler;
class Timer;

namespace Platform {
class Settings;
}

// The one main window. Closing it only hides it: the application keeps
// running with its tray item, and showing it again brings back the same
// window where it was. Its menu bar and its About sheet follow the interface
// language (retranslate()). Position and size are kept across runs: saved a moment
// after each move or resize, when it is closed and when it goes away with the
// application, however the application ends.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // How long a changed frame waits before it is saved, so that the moves of
    // a drag are saved together.
    static constexpr double frameSaveDelay = 1.0;

    MainWindow(RootView *root, Platform::Settings &settings, Scheduler &scheduler, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Shows the window, restored when minimised, in front and active.
    void present();
    bool isMinimizedNow() const { return windowState().testFlag(Qt::WindowMinimized); }
    // Words the menu bar and an open About sheet anew in the current language.
    void retranslate();
    // The About sheet while it is open.
    QDialog *aboutSheet() const { return m_about; }

Q_SIGNALS:
    // The user closed or hid the window (the menu's close or hide, the window
    // manager's close); it is off the screen now and counts as closed.
    void withdrawn();
    void minimizedChanged(bool minimized);
    // A quit from the menu bar; the quit rule decides.
    void quitRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildMenuBar();
    void withdraw();
    void frameChanged();
    void saveFrame();
    void showAbout();

    Platform::Settings &m_settings;
    Scheduler &m_scheduler;
    // The pending save of a changed frame.
    std::unique_ptr<Timer> m_frameSave;
    bool m_minimized = false;
    // Each worded entry of the menu bar (a menu's own entry included) and its
    // text key.
    QList<std::pair<QAction *, const char *>> m_words;
    QPointer<QDialog> m_about;
};
