#pragma once

#include "Shell/toastchannel.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QProcess;
class Scheduler;
class Timer;

// Hands toasts to a short-lived process that draws them (the executable's
// toast job): the first toast starts it, later ones go to the one still
// running, each replacing the one it shows, and it ends by itself once its
// last toast has gone. Its texts go through its standard input only. A toast
// whose process could not start or ended before the toast had gone is handed
// back. The process never outlives this object, nor the agent: it ends when
// its input closes. Main thread only.
class ToastProcess
{
public:
    using Toast = ToastChannel::Toast;

    struct Program
    {
        QString path;
        QStringList arguments;
    };

    // The running executable's toast job on the platform this process runs
    // on; nothing where that platform shows no windows.
    static std::optional<Program> ofThisExecutable();

    ToastProcess(Scheduler &scheduler, Program program, std::function<void(const Toast &toast)> lost);
    ~ToastProcess();
    ToastProcess(const ToastProcess &) = delete;
    ToastProcess &operator=(const ToastProcess &) = delete;

    void show(const Toast &toast);

private:
    void start();
    void ended();

    Scheduler &m_scheduler;
    Program m_program;
    std::function<void(const Toast &)> m_lost;
    std::unique_ptr<QProcess> m_process;
    // The last toast handed over, while it is on screen.
    std::optional<Toast> m_shown;
    std::unique_ptr<Timer> m_shownTime;
};
