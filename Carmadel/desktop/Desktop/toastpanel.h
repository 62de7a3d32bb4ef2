#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>

class Scheduler;
class Timer;

namespace Platform {
class WindowShape;
}

// The one floating toast: a small card at the top right of the primary
// screen, shown for 5 seconds without taking the focus or any click. A new
// toast replaces the one on screen at once and has its own 5 seconds. Where
// the display cannot show through its clear margin and corners, the panel is
// cut to the card. Created once by the application; main thread only.
class ToastPanel
{
public:
    static constexpr double shownSeconds = 5.0;
    // The card's width; the panel adds a transparent margin on every side.
    static constexpr int cardWidth = 340;
    static constexpr int margin = 8;

    ToastPanel(Scheduler &scheduler, Platform::WindowShape &shape);
    ~ToastPanel();
    ToastPanel(const ToastPanel &) = delete;
    ToastPanel &operator=(const ToastPanel &) = delete;

    // Shows `title`, and `body` below it unless it is empty.
    void show(const QString &title, const QString &body);

    // The toast on screen, if any.
    QWidget *panel() const { return m_panel; }

    // Where a panel of `panel` size goes inside the screen's `available`
    // area: its top and right edges 12 pixels inside.
    static QPoint origin(const QRect &available, const QSize &panel);

private:
    void hide();

    Scheduler &m_scheduler;
    Platform::WindowShape &m_shape;
    QPointer<QWidget> m_panel;
    std::unique_ptr<Timer> m_hide;
};
