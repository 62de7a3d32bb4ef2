#pragma once

#include <QMainWindow>

class RootView;

namespace Platform {
class Settings;
}

// The one main window. Closing it only hides it: the application keeps
// running with its tray item, and showing it again brings back the same
// window where it was. Its menu bar takes the words of the language in force
// when it is made. Position and size are kept across runs.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow(RootView *root, Platform::Settings &settings, QWidget *parent = nullptr);

    // Shows the window, restored when minimised, in front and active.
    void present();
    bool isMinimizedNow() const { return windowState().testFlag(Qt::WindowMinimized); }

Q_SIGNALS:
    // The user closed the window; it is hidden now.
    void closedByUser();
    void minimizedChanged(bool minimized);
    // A quit from the menu bar; the quit rule decides.
    void quitRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildMenuBar();
    void saveFrame();
    void showAbout();

    Platform::Settings &m_settings;
    bool m_minimized = false;
};
