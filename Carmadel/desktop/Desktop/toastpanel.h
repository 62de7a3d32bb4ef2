#pragma once

#include "toastprocess.h"
#include "toastwindow.h"

#include <QString>

#include <memory>
#include <optional>

class Scheduler;

namespace Platform {
class WindowShape;
}

// The one floating toast (see ToastWindow for how it looks and behaves).
// Where the platform shows windows, toasts are drawn by a process of their
// own (ToastProcess); a toast that process cannot draw is drawn here.
// Created once by the application; main thread only.
class ToastPanel
{
public:
    // Without `program` every toast is drawn in this process.
    ToastPanel(Scheduler &scheduler, Platform::WindowShape &shape,
               std::optional<ToastProcess::Program> program = std::nullopt);
    ~ToastPanel();
    ToastPanel(const ToastPanel &) = delete;
    ToastPanel &operator=(const ToastPanel &) = delete;

    // Shows `title`, and `body` below it unless it is empty.
    void show(const QString &title, const QString &body);

    // The toast drawn in this process, if one is on screen.
    QWidget *panel() const { return m_window.panel(); }

private:
    void drawHere(const ToastProcess::Toast &toast);

    ToastWindow m_window;
    std::unique_ptr<ToastProcess> m_process;
};
