// The reference for the idle agent and for start-up: a bare Qt Widgets
// application that does nothing; with --window it shows a window of the
// main window's size with one line of text.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    std::unique_ptr<QLabel> window;
    if (QApplication::arguments().contains(QStringLiteral("--window"))) {
        window = std::make_unique<QLabel>(QStringLiteral("Carmadel"));
        window->resize(1100, 750);
        window->show();
    }
    QTimer::singleShot(0, &application, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    return application.exec();
}
