#pragma once

#include "texts/desktoplang.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class Scheduler;
class Timer;

namespace Platform {
class WindowShape;
}

// A toast drawn in this process: a small card at the top left of the primary
// screen (desktop notifications, which repeat the child agent's toasts, come
// at the top right, the top centre or the bottom right, so the card never
// covers its own notification), shown for 5 seconds without taking the focus or any click. A new
// toast replaces the one on screen at once and has its own 5 seconds. Where
// the display cannot show through its clear margin and corners, the panel is
// cut to the card. Main thread only.
class ToastWindow
{
public:
    static constexpr double shownSeconds = 5.0;
    // The card's width; the panel adds a transparent margin on every side.
    static constexpr int cardWidth = 340;
    static constexpr int margin = 8;

    // `hidden` is called each time a toast has gone, after its window.
    ToastWindow(Scheduler &scheduler, Platform::WindowShape &shape, std::function<void()> hidden = {});
    ~ToastWindow();
    ToastWindow(const ToastWindow &) = delete;
    ToastWindow &operator=(const ToastWindow &) = delete;

    // Shows `title`, and `body` below it unless it is empty, in the fonts of
    // `lang`.
    void show(const QString &title, const QString &body, DesktopLang lang);
    // Takes the toast on screen away at once, if there is one.
    void hide();

    // The toast on screen, if any.
    QWidget *panel() const { return m_panel; }

    // Where the panel goes inside the screen's `available` area: its top and
    // left edges 12 pixels inside.
    static QPoint origin(const QRect &available);

private:
    void remove();

    Scheduler &m_scheduler;
    Platform::WindowShape &m_shape;
    std::function<void()> m_hidden;
    QPointer<QWidget> m_panel;
    std::unique_ptr<Timer> m_hide;
};
